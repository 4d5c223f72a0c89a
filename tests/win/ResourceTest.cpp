// Checks the compiled resources linked into this test executable (the same
// object the program links): the dialog templates field by field, their
// layouts, the icons, strings, version record, manifest and every resource's
// language.
#include "res/resource.h"

#include <windows.h>
#include <commctrl.h>
#include <winver.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Works out to 0x0419: primary language 0x19 with sublanguage 1 shifted left by ten bits. The
// version record tests spell out the same number.
constexpr LANGID Russian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
constexpr LANGID EnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr std::uint32_t NoId = 0xFFFFFFFF;  // -1: a control nobody addresses
constexpr std::uint32_t Child = WS_CHILD | WS_VISIBLE;

HMODULE Self()
{
    // A null name gives the executable that started the process. The call adds no reference, so
    // there is nothing to release.
    return GetModuleHandleW(nullptr);
}

// Resource data is mapped with the module: nothing to free.
Bytes ResourceBytes(const wchar_t* type, WORD id)
{
    // An empty result stands for a missing resource, so callers assert on emptiness or size before
    // parsing. No language is passed; the language test below checks that each resource exists in
    // just one.
    HRSRC info = FindResourceW(Self(), MAKEINTRESOURCEW(id), type);
    if (!info)
        return {};
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(Self(), info)));
    if (!data)
        return {};
    return Bytes(data, data + SizeofResource(Self(), info));
}

// Used on both sides of flag comparisons, so that a failure prints readable bit patterns instead
// of decimals. Eleven characters hold "0x", eight digits and the terminator.
std::string Hex(std::uint32_t value)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Folds only the letters a to z and leaves other characters alone, so the outcome does not depend
// on the locale. That is enough for window class names and the path fragments searched for here.
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// Little-endian fields in order. Reading past the end gives zeros and marks
// the reader as overrun.
class ByteReader {
public:
    explicit ByteReader(const Bytes& bytes) : bytes_(bytes) {}

    std::uint8_t Byte() { return static_cast<std::uint8_t>(Take(1)); }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Take(2)); }
    std::uint32_t Dword() { return static_cast<std::uint32_t>(Take(4)); }
    // Keeps the 16 bits and reads them as signed, so 0xFFFF becomes -1. Dialog coordinates may be
    // negative.
    std::int16_t Short() { return static_cast<std::int16_t>(Word()); }

    // A zero-terminated UTF-16 string.
    std::wstring String()
    {
        std::wstring text;
        // Also ends on data without a terminator: past the end Word gives zero, which stops the
        // loop and leaves the overrun mark set.
        for (std::uint16_t c = Word(); c != 0; c = Word())
            text += static_cast<wchar_t>(c);
        return text;
    }

    // A name or an ordinal: a zero word for none, 0xFFFF and the number
    // (given back as "#number"), or a string.
    std::wstring NameOrOrdinal()
    {
        // Peeks without moving, and checks the bounds first because it indexes the bytes directly.
        // With fewer than two bytes left, both peeks fail and String reports the overrun.
        if (position_ + 2 <= bytes_.size() && bytes_[position_] == 0 && bytes_[position_ + 1] == 0) {
            position_ += 2;
            return L"";
        }
        // The bytes FF FF 80 00 come back as "#128": the marker is skipped here, then Word reads
        // 0x0080.
        if (position_ + 2 <= bytes_.size() && bytes_[position_] == 0xFF && bytes_[position_ + 1] == 0xFF) {
            position_ += 2;
            return L"#" + std::to_wstring(Word());
        }
        return String();
    }

    // Counts from the start of the buffer: with an alignment of 4, position 70 moves to 72 and 72
    // stays. The result may lie past the end, which Remaining and Take both allow for.
    void AlignTo(std::size_t alignment)
    {
        position_ = (position_ + alignment - 1) / alignment * alignment;
    }

    // The comparison guards the unsigned subtraction, which would wrap to a huge number once
    // AlignTo has gone past the end.
    std::size_t Remaining() const { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }
    bool Overrun() const { return overrun_; }

private:
    // All or nothing: asking for four bytes when two are left returns 0, not a partial value. The
    // position then jumps to the end, so that later reads fail too instead of picking up misplaced
    // data.
    std::uint64_t Take(std::size_t count)
    {
        if (position_ + count > bytes_.size()) {
            overrun_ = true;
            position_ = bytes_.size();
            return 0;
        }
        std::uint64_t value = 0;
        // The first byte is the lowest, so 34 12 gives 0x1234. The widening cast comes before the
        // shift to keep the upper bytes in range.
        for (std::size_t i = 0; i < count; ++i)
            value |= static_cast<std::uint64_t>(bytes_[position_ + i]) << (8 * i);
        position_ += count;
        return value;
    }

    // A reference, not a copy: the vector has to outlive the reader, so a temporary must not be
    // passed to the constructor.
    const Bytes& bytes_;
    std::size_t position_ = 0;
    // Once set it stays set, so one check after a whole parse covers every read in it.
    bool overrun_ = false;
};

// ----------------------------------------------------------------- dialogs

struct DialogItem {
    // The extended template stores control ids in 32 bits, which leaves room for NoId.
    std::uint32_t id;
    std::wstring className;
    // Holds "#number" when the template gives an ordinal in place of text.
    std::wstring title;
    std::uint32_t style;
    std::uint32_t exStyle;
    std::int16_t x, y, cx, cy;
};

// Holds parsed and expected templates alike. The functions that build expectations leave version,
// signature, helpId, menu and windowClass at their defaults, because the test compares those five
// with constants.
struct DialogTemplate {
    std::uint16_t version = 0;
    std::uint16_t signature = 0;
    std::uint32_t helpId = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu;
    std::wstring windowClass;
    std::wstring caption;
    std::uint16_t pointSize = 0;
    std::uint16_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t charset = 0;
    std::wstring typeface;
    std::vector<DialogItem> items;
};

// The predefined classes a template may name by number.
std::wstring ClassName(const std::wstring& nameOrOrdinal)
{
    static const std::map<std::wstring, std::wstring> predefined = {
        {L"#128", L"Button"}, {L"#129", L"Edit"}, {L"#130", L"Static"},
        {L"#131", L"ListBox"}, {L"#132", L"ScrollBar"}, {L"#133", L"ComboBox"},
    };
    // A name that is not in the table, such as SysListView32, passes through unchanged.
    auto found = predefined.find(nameOrOrdinal);
    return found != predefined.end() ? found->second : nameOrOrdinal;
}

// Reads an extended dialog template (DLGTEMPLATEEX and its items).
DialogTemplate ParseDialog(ByteReader& reader)
{
    DialogTemplate dialog;
    // The order of these reads is the format, since each one moves the reader. The extended style
    // comes before the style here, the reverse of the older DLGTEMPLATE.
    dialog.version = reader.Word();
    dialog.signature = reader.Word();
    dialog.helpId = reader.Dword();
    dialog.exStyle = reader.Dword();
    dialog.style = reader.Dword();
    const std::uint16_t count = reader.Word();
    dialog.x = reader.Short();
    dialog.y = reader.Short();
    dialog.cx = reader.Short();
    dialog.cy = reader.Short();
    dialog.menu = reader.NameOrOrdinal();
    dialog.windowClass = reader.NameOrOrdinal();
    dialog.caption = reader.String();
    // The font block is optional in the format. Both dialogs tested here set DS_SETFONT, so it is
    // present; leaving it unread would shift every item after it.
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
        dialog.pointSize = reader.Word();
        dialog.weight = reader.Word();
        dialog.italic = reader.Byte();
        dialog.charset = reader.Byte();
        dialog.typeface = reader.String();
    }
    // Stops at the first overrun, so a damaged count cannot fill the list with thousands of zeroed
    // items.
    for (std::uint16_t i = 0; i < count && !reader.Overrun(); ++i) {
        // Each item starts on a four-byte boundary counted from the start of the template. This
        // works because the reader was given the template from its first byte.
        reader.AlignTo(4);
        DialogItem item;
        // Read and dropped, but it has to be read: the fields after it are found by position
        // alone.
        reader.Dword();  // help id
        item.exStyle = reader.Dword();
        item.style = reader.Dword();
        item.x = reader.Short();
        item.y = reader.Short();
        item.cx = reader.Short();
        item.cy = reader.Short();
        item.id = reader.Dword();
        item.className = ClassName(reader.NameOrOrdinal());
        item.title = reader.NameOrOrdinal();
        // The length in bytes of the control's creation data. The data is skipped so that the next
        // item is looked for in the right place.
        const std::uint16_t extra = reader.Word();
        for (std::uint16_t skip = 0; skip < extra; ++skip)
            reader.Byte();
        dialog.items.push_back(item);
    }
    return dialog;
}

struct DialogCase {
    const char* name;
    WORD id;
    DialogTemplate expected;
};

DialogTemplate MainDialog()
{
    DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT | DS_FIXEDSYS;
    dialog.exStyle = WS_EX_APPWINDOW | WS_EX_STATICEDGE;
    dialog.x = 0;
    dialog.y = 0;
    // In dialog units, not pixels. The list ends at 30 + 369 = 399 across and 7 + 154 = 161 down,
    // which leaves a margin of 7 on both sides.
    dialog.cx = 406;
    dialog.cy = 168;
    // The resource holds the placeholders themselves, so the comparison is with the unformatted
    // text.
    dialog.caption = L"Sondar (version %d.%d.%d.%d)";
    dialog.pointSize = 8;
    dialog.weight = 0;
    dialog.italic = 0;
    dialog.charset = 1;
    dialog.typeface = L"MS Shell Dlg";
    // The order counts, because both dialog tests compare by position and it is also the tab
    // order. Two of the buttons start out disabled.
    dialog.items = {
        {IDC_DEVICE_LIST, L"SysListView32", L"",
         Child | WS_BORDER | LVS_REPORT | LVS_ALIGNLEFT | WS_TABSTOP, 0, 30, 7, 369, 154},
        {IDC_SEARCH, L"Button", L"*", Child | BS_PUSHBUTTON | BS_ICON | WS_TABSTOP, 0, 7, 8, 16, 14},
        {IDC_OPEN_IN_BROWSER, L"Button", L"@",
         Child | BS_PUSHBUTTON | BS_ICON | WS_DISABLED | WS_TABSTOP, 0, 7, 23, 16, 14},
        {IDC_NETWORK_SETTINGS, L"Button", L"#",
         Child | BS_PUSHBUTTON | BS_ICON | WS_DISABLED | WS_TABSTOP, 0, 7, 38, 16, 14},
    };
    return dialog;
}

DialogTemplate ConnectionDialog()
{
    DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
    dialog.exStyle = 0;
    dialog.x = 0;
    dialog.y = 0;
    // The Cancel button ends at 172 + 50 = 222 across and 92 + 14 = 106 down, again 7 units short
    // of both edges.
    dialog.cx = 229;
    dialog.cy = 113;
    dialog.caption = L"Local Area Connection Properties";
    dialog.pointSize = 8;
    // The main dialog's template stores 0 here and this one 400, so the value cannot be shared
    // between the two.
    dialog.weight = 400;
    dialog.italic = 0;
    dialog.charset = 1;
    dialog.typeface = L"MS Shell Dlg";
    // WS_GROUP on the first radio button opens a group that the second one joins by lacking the
    // flag. Setting it on both would stop them from excluding each other.
    dialog.items = {
        {IDC_OBTAIN_AUTOMATICALLY, L"Button", L"Obtain an IP Address automatically",
         Child | BS_AUTORADIOBUTTON | WS_GROUP, 0, 7, 10, 128, 10},
        {IDC_USE_FOLLOWING, L"Button", L"Use the following IP address",
         Child | BS_AUTORADIOBUTTON, 0, 7, 25, 107, 10},
        {IDC_IP_ADDRESS, L"SysIPAddress32", L"", Child | WS_TABSTOP, 0, 122, 38, 100, 15},
        {IDC_IP_NETMASK, L"SysIPAddress32", L"", Child | WS_TABSTOP, 0, 122, 53, 100, 15},
        {IDC_IP_GATEWAY, L"SysIPAddress32", L"", Child | WS_TABSTOP, 0, 122, 68, 100, 15},
        {IDOK, L"Button", L"OK", Child | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 116, 92, 50, 14},
        {IDCANCEL, L"Button", L"Cancel", Child | BS_PUSHBUTTON | WS_TABSTOP, 0, 172, 92, 50, 14},
        {NoId, L"Static", L"IP Address", Child | SS_LEFT | WS_GROUP, 0, 7, 45, 36, 8},
        {NoId, L"Static", L"Subnet Mask", Child | SS_LEFT | WS_GROUP, 0, 7, 56, 42, 8},
        {NoId, L"Static", L"Default Gateway", Child | SS_LEFT | WS_GROUP, 0, 7, 71, 55, 8},
    };
    return dialog;
}

// GoogleTest finds this overload by argument type and prints the name; without it, a failure would
// dump the raw bytes of the structure.
void PrintTo(const DialogCase& test, std::ostream* out)
{
    *out << test.name;
}

class DialogResourceTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogResourceTest, TemplateMatchesFieldByField)
{
    const DialogCase& test = GetParam();
    const Bytes bytes = ResourceBytes(RT_DIALOG, test.id);
    ASSERT_FALSE(bytes.empty());
    ByteReader reader(bytes);
    // The reader refers to the vector above, which lives until the end of the test.
    const DialogTemplate actual = ParseDialog(reader);
    const DialogTemplate& expected = test.expected;
    // Comes before the comparisons because an overrun turns the remaining fields into zeros, and
    // the failures that follow would mislead.
    ASSERT_FALSE(reader.Overrun());
    // Leftover bytes would mean that the parser and the template disagree about its length, even
    // if each field read so far looked right.
    EXPECT_EQ(reader.Remaining(), 0u);

    // Version 1 with signature 0xFFFF is what marks a template as extended, so these two confirm
    // that the parser read the right format.
    EXPECT_EQ(actual.version, 1);
    EXPECT_EQ(actual.signature, 0xFFFF);
    EXPECT_EQ(actual.helpId, 0u);
    EXPECT_EQ(Hex(actual.style), Hex(expected.style));
    EXPECT_EQ(Hex(actual.exStyle), Hex(expected.exStyle));
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.cx, expected.cx);
    EXPECT_EQ(actual.cy, expected.cy);
    EXPECT_EQ(actual.menu, L"");
    EXPECT_EQ(actual.windowClass, L"");
    EXPECT_EQ(actual.caption, expected.caption);
    EXPECT_EQ(actual.pointSize, expected.pointSize);
    EXPECT_EQ(actual.weight, expected.weight);
    EXPECT_EQ(actual.italic, expected.italic);
    EXPECT_EQ(actual.charset, expected.charset);
    EXPECT_EQ(actual.typeface, expected.typeface);

    // Fatal because the loop below uses one index for both vectors.
    ASSERT_EQ(actual.items.size(), expected.items.size());
    for (std::size_t i = 0; i < expected.items.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(expected.items[i].id) + ")");
        const DialogItem& got = actual.items[i];
        const DialogItem& want = expected.items[i];
        EXPECT_EQ(got.id, want.id);
        // Windows matches class names without regard to case (windres writes
        // them in capitals).
        EXPECT_EQ(Upper(got.className), Upper(want.className));
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(Hex(got.style), Hex(want.style));
        EXPECT_EQ(Hex(got.exStyle), Hex(want.exStyle));
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
    }
}

// FALSE leaves each message to the default dialog handling, so what appears is the work of the
// template alone.
INT_PTR CALLBACK PassiveDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// Destroying the dialog takes its child controls with it, so they need no owners. Windows allows
// this only on the thread that created the window.
struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

// Windows itself builds the dialog: every control is created, in tab order,
// from a class that exists.
TEST_P(DialogResourceTest, CreatesEveryControlInOrder)
{
    const DialogCase& test = GetParam();
    // Registers the list view and IP address classes. Without them a template naming SysListView32
    // or SysIPAddress32 could not be created.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&classes));
    Window dialog(CreateDialogParamW(Self(), MAKEINTRESOURCEW(test.id), nullptr, PassiveDialogProc, 0));
    ASSERT_TRUE(dialog) << "error " << GetLastError();

    std::vector<std::pair<std::uint32_t, std::wstring>> children;
    // Visits direct children from the top of the Z order, which for a new dialog is the template's
    // order. The edit fields inside an IP address control are its own children and do not show up.
    for (HWND child = GetWindow(dialog.get(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        // For a control with id -1 the cast gives 0xFFFFFFFF, which equals NoId in the expected
        // list.
        children.emplace_back(static_cast<std::uint32_t>(GetDlgCtrlID(child)), Upper(name));
    }
    std::vector<std::pair<std::uint32_t, std::wstring>> expected;
    for (const DialogItem& item : test.expected.items)
        expected.emplace_back(item.id, Upper(item.className));
    EXPECT_EQ(children, expected);
}

// The last argument turns the case name into part of the test name, so names have to be made of
// letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogResourceTest,
                         ::testing::Values(DialogCase{"Main", IDD_SONDAR_DIALOG, MainDialog()},
                                           DialogCase{"Connection", IDD_CONNECTION_DIALOG, ConnectionDialog()}),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------- layouts

struct LayoutCase {
    WORD dialogId;
    // One version word and four words for each control. The main dialog has four controls, so it
    // takes 1 + 4 * 4 = 17 words, or 34 bytes.
    std::vector<std::uint16_t> words;
};

TEST(DialogLayoutResourceTest, HoldsVersionAndPercentagesPerControl)
{
    // The 100s belong to the first control, the list, which takes up all the growth in both
    // directions while the three buttons stay put. The connection dialog has no sizing border, and
    // its layout is the version word alone.
    const LayoutCase cases[] = {
        // Version 0, then per control: move x, move y, size x, size y.
        {IDD_SONDAR_DIALOG, {0, 0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {IDD_CONNECTION_DIALOG, {0}},
    };
    for (const LayoutCase& test : cases) {
        SCOPED_TRACE("dialog " + std::to_string(test.dialogId));
        // This resource type is identified by a string, unlike the numbered RT_ types.
        const Bytes bytes = ResourceBytes(L"DIALOG_LAYOUT", test.dialogId);
        // Checking the size first guarantees that the reads below stay inside the data.
        ASSERT_EQ(bytes.size(), test.words.size() * 2);
        ByteReader reader(bytes);
        std::vector<std::uint16_t> words;
        for (std::size_t i = 0; i < test.words.size(); ++i)
            words.push_back(reader.Word());
        EXPECT_EQ(words, test.words);
    }
}

// ----------------------------------------------------------------- icons

struct IconCase {
    const char* name;
    WORD id;
    // Largest first: the loading test takes the last element as the smallest size.
    std::vector<int> sizes;  // in the order of the group's entries
};

void PrintTo(const IconCase& test, std::ostream* out)
{
    *out << test.name;
}

class IconResourceTest : public ::testing::TestWithParam<IconCase> {};

// Each group entry names a 32-bit image of its size, stored as a DIB with a
// real alpha channel and an AND mask that agrees with it.
TEST_P(IconResourceTest, GroupListsThirtyTwoBitImagesOfEachSize)
{
    const IconCase& test = GetParam();
    const Bytes group = ResourceBytes(RT_GROUP_ICON, test.id);
    ASSERT_FALSE(group.empty());
    ByteReader reader(group);
    EXPECT_EQ(reader.Word(), 0);  // reserved
    EXPECT_EQ(reader.Word(), 1);  // icons, not cursors
    const std::uint16_t count = reader.Word();
    ASSERT_EQ(count, test.sizes.size());

    // One reader runs through all the entries, so each pass has to consume exactly 14 bytes,
    // including the reserved one, or the next entry is read out of step.
    for (int size : test.sizes) {
        SCOPED_TRACE("image " + std::to_string(size));
        // The field is a single byte. The sizes listed here fit; the format stores 256 as 0.
        EXPECT_EQ(reader.Byte(), size);  // width
        EXPECT_EQ(reader.Byte(), size);  // height
        EXPECT_EQ(reader.Byte(), 0);     // no palette
        reader.Byte();                   // reserved
        EXPECT_EQ(reader.Word(), 1);     // planes
        EXPECT_EQ(reader.Word(), 32);    // bits per pixel
        const std::uint32_t length = reader.Dword();
        // In a linked resource the entry ends with the id of an RT_ICON resource; in an .ico file
        // a file offset stands there instead.
        const std::uint16_t imageId = reader.Word();
        ASSERT_FALSE(reader.Overrun());

        const Bytes image = ResourceBytes(RT_ICON, imageId);
        // The mask has one bit per pixel, with rows padded to 32 bits. A size of 16 gives 47 / 32
        // * 4 = 4 bytes, and 47 or 48 give 8.
        const std::size_t maskStride = (size + 31) / 32 * 4;
        const std::size_t colourBytes = static_cast<std::size_t>(size) * size * 4;
        ASSERT_EQ(image.size(), length);
        // Header, colours and mask with nothing in between: for size 16 that is 40 + 1024 + 4 * 16
        // = 1128 bytes.
        ASSERT_EQ(image.size(), 40 + colourBytes + maskStride * size);

        ByteReader header(image);
        EXPECT_EQ(header.Dword(), 40u);                                    // BITMAPINFOHEADER
        EXPECT_EQ(static_cast<std::int32_t>(header.Dword()), size);        // width
        // An icon's DIB declares double height because the mask rows follow the colour rows in the
        // same image.
        EXPECT_EQ(static_cast<std::int32_t>(header.Dword()), 2 * size);    // colour and mask
        EXPECT_EQ(header.Word(), 1);                                       // planes
        EXPECT_EQ(header.Word(), 32);                                      // bits per pixel
        EXPECT_EQ(header.Dword(), static_cast<std::uint32_t>(BI_RGB));

        std::set<int> alphaKinds;  // 0 clear, 1 partial, 2 opaque
        int maskMismatches = 0;
        // Rows are taken in storage order. Both parts run the same way, so equal row numbers mean
        // the same pixels, whichever edge comes first.
        for (int row = 0; row < size; ++row) {
            for (int column = 0; column < size; ++column) {
                // Pixels are stored as blue, green, red, alpha, so the alpha is the fourth byte,
                // at offset 3.
                const std::uint8_t alpha = image[40 + (row * size + column) * 4 + 3];
                alphaKinds.insert(alpha == 0 ? 0 : alpha == 255 ? 2 : 1);
                const std::uint8_t maskByte = image[40 + colourBytes + row * maskStride + column / 8];
                // The leftmost pixel sits in the highest bit: column 10 is in byte 1 under the
                // mask 0x80 >> 2 = 0x20.
                const bool masked = maskByte & (0x80 >> (column % 8));
                // A set mask bit means transparent, so it has to be set exactly where alpha is 0.
                // Partly transparent pixels count as drawn. Each disagreement adds 1.
                maskMismatches += masked != (alpha == 0);
            }
        }
        EXPECT_EQ(alphaKinds, (std::set<int>{0, 1, 2})) << "edges are smoothed through alpha";
        EXPECT_EQ(maskMismatches, 0);
    }
}

// Suits icons loaded without LR_SHARED, which belong to the caller. A shared icon must not be
// destroyed this way.
struct IconDestroyer {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using Icon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

// GetIconInfo creates new bitmaps for its caller, so they need deleting separately from the icon.
struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

// The way the program asks for them: at the smallest size the group holds.
TEST_P(IconResourceTest, LoadsAtItsSmallestSize)
{
    const IconCase& test = GetParam();
    const int size = test.sizes.back();
    // The final 0 asks for a private copy, not a shared one, which is what lets the Icon wrapper
    // destroy it.
    Icon icon(static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCEW(test.id), IMAGE_ICON, size, size, 0)));
    ASSERT_TRUE(icon) << "error " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon.get(), &info));
    // Both bitmaps get an owner before the next assertion, since a failing one returns from the
    // test at once. The mask is held only to be released.
    Bitmap colour(info.hbmColor);
    Bitmap mask(info.hbmMask);
    // The colour bitmap is null for a monochrome icon, so this also confirms that a colour image
    // was loaded.
    ASSERT_TRUE(colour);
    BITMAP bitmap{};
    ASSERT_TRUE(GetObjectW(colour.get(), sizeof bitmap, &bitmap));
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(bitmap.bmHeight, size);
}

// The application group holds a single image of 47 pixels, so for that case the smallest size is
// also the only one.
INSTANTIATE_TEST_SUITE_P(Icons, IconResourceTest,
                         ::testing::Values(IconCase{"Application", IDR_MAINFRAME, {47}},
                                           IconCase{"Search", IDI_SEARCH, {48, 32, 24, 16}},
                                           IconCase{"Browser", IDI_BROWSER, {48, 32, 24, 16}},
                                           IconCase{"Settings", IDI_SETTINGS, {48, 32, 24, 16}}),
                         [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------- strings

TEST(StringResourceTest, LoadsEachStringAsUtf16)
{
    const std::pair<UINT, std::wstring> cases[] = {
        {IDS_SOCKETS_INIT_FAILED, L"Не удалось инициализировать Windows Sockets."},
        {IDS_TIP_SEARCH, L"Search for devices on the network"},
        {IDS_TIP_BROWSER, L"Open in browser"},
        {IDS_TIP_SETTINGS, L"Network settings"},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE("string " + std::to_string(id));
        wchar_t buffer[256] = {};
        const int length = LoadStringW(Self(), id, buffer, 256);
        // The returned length leaves out the terminator and is 0 when the string is missing, which
        // then shows up as an empty text against the expected one.
        EXPECT_EQ(std::wstring(buffer, length > 0 ? length : 0), expected);
    }
}

// The Russian text by code unit, independent of how this file was read: the
// resource compiler must have taken the script as UTF-8.
TEST(StringResourceTest, RussianTextIsCyrillicNotCodePageBytes)
{
    wchar_t buffer[256] = {};
    const int length = LoadStringW(Self(), IDS_SOCKETS_INIT_FAILED, buffer, 256);
    // The text has 25 Cyrillic letters, each two bytes in UTF-8. Had every byte become a
    // character, the length would be 44 + 25 = 69.
    ASSERT_EQ(length, 44);
    EXPECT_EQ(buffer[0], 0x041D);   // capital En
    EXPECT_EQ(buffer[1], 0x0435);   // ie
    EXPECT_EQ(buffer[2], L' ');
    EXPECT_EQ(buffer[3], 0x0443);   // u
    // The first three words and the two spaces between them take 2 + 1 + 7 + 1 + 16 = 27 units, so
    // the next space has index 27 and the Latin part starts at 28.
    EXPECT_EQ(buffer[27], L' ');
    EXPECT_EQ(buffer[28], L'W');
}

// ----------------------------------------------------------------- version record

class VersionResourceTest : public ::testing::Test {
protected:
    // Reads the version record back from the executable on disk. A fatal failure in SetUp keeps
    // the test body from running, so the tests can count on a filled block.
    void SetUp() override
    {
        wchar_t path[MAX_PATH] = {};
        ASSERT_NE(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
        ASSERT_NE(size, 0u) << "error " << GetLastError();
        // The buffer has to reach its full size before the call, which writes straight into it.
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block_.data()));
    }

    // The value at a VerQueryValue path and its length in bytes or characters.
    std::pair<const void*, UINT> Query(const wchar_t* path)
    {
        void* value = nullptr;
        UINT length = 0;
        // A path that is not there gives a null pointer, which the tests assert on before reading.
        if (!VerQueryValueW(block_.data(), path, &value, &length))
            return {nullptr, 0};
        return {value, length};
    }

private:
    // Query returns pointers into this buffer, so it must not be resized or replaced while they
    // are in use.
    Bytes block_;
};

TEST_F(VersionResourceTest, FixedInfoCarriesFileAndProductVersions)
{
    const auto [value, length] = Query(L"\\");
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(Hex(fixed.dwSignature), Hex(0xFEEF04BD));
    EXPECT_EQ(Hex(fixed.dwFileVersionMS), Hex(MAKELONG(1, 2)));
    EXPECT_EQ(Hex(fixed.dwFileVersionLS), Hex(MAKELONG(0, 2)));
    EXPECT_EQ(Hex(fixed.dwProductVersionMS), Hex(MAKELONG(0, 2)));
    EXPECT_EQ(Hex(fixed.dwProductVersionLS), Hex(0));
    EXPECT_EQ(Hex(fixed.dwFileFlagsMask), Hex(0x3F));
    EXPECT_EQ(Hex(fixed.dwFileFlags), Hex(0));
    EXPECT_EQ(Hex(fixed.dwFileOS), Hex(VOS_NT_WINDOWS32));
    EXPECT_EQ(Hex(fixed.dwFileType), Hex(VFT_APP));
    EXPECT_EQ(Hex(fixed.dwFileSubtype), Hex(0));
}

TEST_F(VersionResourceTest, RussianStringBlockHoldsEachValue)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"CompanyName", L"Orlanso"},
        {L"FileDescription", L"Sondar"},
        {L"FileVersion", L"2.1.2.0"},
        {L"InternalName", L"Sondar.exe"},
        {L"OriginalFilename", L"Sondar.exe"},
        {L"ProductName", L"Sondar"},
        {L"ProductVersion", L"2.0.0.0"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // The block name joins two hexadecimal numbers: language 0x0419 and code page 0x04B0,
        // which is 1200. The translation entry has to carry the same pair.
        const std::wstring path = L"\\StringFileInfo\\041904b0\\" + name;
        const auto [value, length] = Query(path.c_str());
        ASSERT_NE(value, nullptr);
        // String values end in a zero, so the length is not needed here.
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), expected);
    }
}

TEST_F(VersionResourceTest, TranslationIsRussianInUnicode)
{
    const auto [value, length] = Query(L"\\VarFileInfo\\Translation");
    ASSERT_NE(value, nullptr);
    // Four bytes are one pair of words, language and then code page, so a second translation would
    // fail this check.
    ASSERT_EQ(length, 4u);
    const auto* words = static_cast<const WORD*>(value);
    EXPECT_EQ(Hex(words[0]), Hex(0x0419));
    EXPECT_EQ(words[1], 1200);
}

// ----------------------------------------------------------------- manifest

std::string BuildArchitecture()
{
    // Follows the pointer size of this test build, so the expected manifest text changes with the
    // target.
    return sizeof(void*) == 8 ? "amd64" : "x86";
}

TEST(ManifestResourceTest, NamesThisArchitectureAndCommonControlsSix)
{
    // 1 is the id under which Windows looks for the manifest of an executable.
    const Bytes bytes = ResourceBytes(RT_MANIFEST, 1);
    ASSERT_FALSE(bytes.empty());
    const std::string manifest(bytes.begin(), bytes.end());
    const std::string architecture = "processorArchitecture=\"" + BuildArchitecture() + "\"";
    // These fragments are searched for as plain text, so attribute order and spacing count as well
    // as values. The first one repeats the file version and has to change along with the version
    // record.
    const std::string expected[] = {
        "<assemblyIdentity type=\"win32\" name=\"Orlanso.Sondar\" version=\"2.1.2.0\" " + architecture + "/>",
        "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" " +
            architecture + " publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>",
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        ">true</dpiAware>",
    };
    for (const std::string& part : expected)
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

// The loader honoured the manifest: the common controls this process uses
// come from the side-by-side store (version 6), not from the system
// directory, and the process is DPI aware.
TEST(ManifestResourceTest, LoaderAppliesIt)
{
    // Finds the library only if it is already loaded and adds no reference, so the test sees the
    // copy this process really uses.
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t path[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(controls, path, MAX_PATH), 0u);
    // Upper case on both sides makes the search independent of how the path was spelled.
    const std::wstring folder = Upper(path);
    EXPECT_NE(folder.find(L"\\WINSXS\\"), std::wstring::npos) << std::string(folder.begin(), folder.end());
    EXPECT_NE(folder.find(L"COMMON-CONTROLS"), std::wstring::npos);
    EXPECT_TRUE(IsProcessDPIAware());
}

// ----------------------------------------------------------------- languages

// Every resource in this executable, by type and name ("#n" for numbers),
// with the languages it comes in.
using ResourceTable = std::map<std::wstring, std::map<std::wstring, std::vector<LANGID>>>;

// Small values are numbers packed into the pointer and must not be read as text, so the test for
// that comes first. RT_ICON, for example, becomes "#3".
std::wstring Key(const wchar_t* nameOrId)
{
    return IS_INTRESOURCE(nameOrId) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(nameOrId))
                                    : std::wstring(nameOrId);
}

// Runs once for each language of each resource. The table's address comes in through the LONG_PTR,
// and missing keys are created on the way. TRUE keeps the enumeration going.
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR table)
{
    (*reinterpret_cast<ResourceTable*>(table))[Key(type)][Key(name)].push_back(language);
    return TRUE;
}

// Passes on the inner result, so a failure deeper down ends the walk and reaches the assertion in
// the test.
BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR table)
{
    return EnumResourceLanguagesW(module, type, name, AddLanguage, table);
}

// The outermost of three nested enumerations: types, then names, then languages. All of them pass
// the same table address along.
BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR table)
{
    return EnumResourceNamesW(module, type, AddName, table);
}

TEST(ResourceLanguageTest, AllRussianButTheManifest)
{
    ResourceTable table;
    // The callbacks run before this call returns, so handing them the address of a local table is
    // fine.
    ASSERT_TRUE(EnumResourceTypesW(Self(), AddType, reinterpret_cast<LONG_PTR>(&table)));

    const std::wstring manifestType = Key(RT_MANIFEST);
    for (const auto& [type, names] : table) {
        for (const auto& [name, languages] : names) {
            SCOPED_TRACE(std::string(type.begin(), type.end()) + "/" + std::string(name.begin(), name.end()));
            const LANGID expected = type == manifestType ? EnglishUs : Russian;
            // Comparing the whole vector also rules out a second language for the same resource,
            // not just a wrong one.
            EXPECT_EQ(languages, std::vector<LANGID>{expected});
        }
    }

    // The walk saw what the script defines, and nothing else.
    EXPECT_EQ(table.size(), 7u);
    using Names = std::set<std::wstring>;
    auto names = [&table](const wchar_t* type) {
        Names found;
        // Uses find because operator[] would add the missing type to the table. A type that is
        // absent gives an empty set, which then fails the comparison.
        auto entries = table.find(Key(type));
        if (entries != table.end())
            for (const auto& entry : entries->second)
                found.insert(entry.first);
        return found;
    };
    EXPECT_EQ(names(RT_GROUP_ICON), (Names{L"#128", L"#131", L"#132", L"#133"}));
    EXPECT_EQ(names(RT_ICON).size(), 13u);  // 1 + 3 * 4 images
    EXPECT_EQ(names(RT_DIALOG), (Names{L"#102", L"#134"}));
    EXPECT_EQ(names(L"DIALOG_LAYOUT"), (Names{L"#102", L"#134"}));
    // Strings are stored in blocks of sixteen, and the block's name is id / 16 + 1: for id 96 that
    // is 6 + 1 = 7.
    EXPECT_EQ(names(RT_STRING), (Names{L"#7"}));  // strings 96 to 111
    EXPECT_EQ(names(RT_VERSION), (Names{L"#1"}));
    EXPECT_EQ(names(RT_MANIFEST), (Names{L"#1"}));
}

}  // namespace

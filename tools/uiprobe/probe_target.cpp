// probe_target: a small dialog with one control of each kind uiprobe reads
// (a list view, push buttons, one disabled, radio buttons, an IP address
// control, an edit and a tooltip) for uiprobe's own tests. It prints each
// command and notification it receives, one line each, on standard output.
#include <windows.h>
#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The two radio button ids, 110 and 111, must stay adjacent, because CheckRadioButton takes them
// as a range.
enum ControlId : int {
    IDC_LIST = 100,
    IDC_DISABLED = 102,
    IDC_MESSAGE = 103,
    IDC_STATIC_ADDRESS = 110,
    IDC_AUTOMATIC = 111,
    IDC_IPADDRESS = 120,
    IDC_EDIT = 130,
};

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    // Output to a pipe is buffered in blocks; without the flush a waiting reader would not see the
    // line until much later.
    std::fflush(stdout);
}

HWND AddControl(HWND dialog, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int cx,
                int cy, DWORD exStyle = 0)
{
    // For a child window the menu parameter carries the control id, which GetDlgItem and the
    // notifications use later. Positions are client pixels, unlike the dialog units of the
    // template.
    HWND control = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    // Controls created by hand do not take over the dialog's font, so it is passed on here.
    SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    return control;
}

void FillList(HWND list)
{
    // A zero mask in wParam makes the given styles replace the whole extended set.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const wchar_t* headings[] = {L"Name", L"Address", L"Note"};
    const int widths[] = {100, 110, 140};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<LPWSTR>(headings[i]);
        column.cx = widths[i];
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    // Texts that JSON must escape, and characters beyond ASCII.
    const wchar_t* rows[][3] = {
        {L"alpha", L"10.77.0.1", L"first"},
        {L"beta", L"10.77.0.2", L"Gr\u00fc\u00dfe \u20ac"},
        {L"gamma", L"10.77.0.3", L"say \"hi\" \\ tab\there"},
        {L"delta", L"10.77.0.4", L""},
    };
    for (int row = 0; row < 4; ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<LPWSTR>(rows[row][0]);
        // Inserting creates the row with its first column only; the other columns can be set once
        // the row exists.
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        for (int column = 1; column < 3; ++column) {
            item.iSubItem = column;
            item.pszText = const_cast<LPWSTR>(rows[row][column]);
            // The row comes from wParam and the column from iSubItem, so row 1 with column 2 fills
            // the note of "beta".
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
    }
}

void AddTooltip(HWND dialog)
{
    HWND tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // With TTF_IDISHWND the uId below is a window handle, and TTF_SUBCLASS lets the tooltip watch
    // the mouse messages itself, with no relaying by the dialog.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, IDC_MESSAGE));
    tool.lpszText = const_cast<LPWSTR>(L"Shows a message box");
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));

    // A tool over the OK button whose text the dialog gives when asked.
    tool.uFlags = TTF_SUBCLASS;
    // Without TTF_IDISHWND this is a plain id. It comes back as idFrom in the text request, where
    // OnNotify compares it with IDOK.
    tool.uId = IDOK;
    GetWindowRect(GetDlgItem(dialog, IDOK), &tool.rect);
    // The tool's rectangle must be in client coordinates of the dialog. The count of 2 converts
    // both corners, treating the RECT as two points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&tool.rect), 2);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CreateControls(HWND dialog)
{
    HWND list = AddControl(dialog, WC_LISTVIEWW, L"",
                           WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, IDC_LIST, 10, 10, 380, 150);
    FillList(list);
    AddControl(dialog, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 400, 10, 100, 26);
    HWND disabled = AddControl(dialog, L"BUTTON", L"Disabled", WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON | BS_ICON,
                               IDC_DISABLED, 400, 42, 100, 26);
    SendMessageW(disabled, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(LoadIconW(nullptr, IDI_INFORMATION)));
    AddControl(dialog, L"BUTTON", L"Message", WS_TABSTOP | BS_PUSHBUTTON, IDC_MESSAGE, 400, 74, 100, 26);
    // WS_GROUP starts the radio group here and, on the address control, ends it. The second button
    // has no WS_GROUP, so checking either one clears the other.
    AddControl(dialog, L"BUTTON", L"Static address", WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON,
               IDC_STATIC_ADDRESS, 10, 170, 130, 22);
    AddControl(dialog, L"BUTTON", L"Automatic", BS_AUTORADIOBUTTON, IDC_AUTOMATIC, 10, 196, 130, 22);
    CheckRadioButton(dialog, IDC_STATIC_ADDRESS, IDC_AUTOMATIC, IDC_STATIC_ADDRESS);
    HWND address = AddControl(dialog, WC_IPADDRESSW, L"", WS_GROUP | WS_TABSTOP, IDC_IPADDRESS, 150, 170, 160, 24);
    SendMessageW(address, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 77, 0, 5));
    AddControl(dialog, L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, IDC_EDIT, 150, 200, 160, 24);
    // Comes last because it looks up the Message and OK buttons, which must exist by then.
    AddTooltip(dialog);
}

void OnNotify(HWND dialog, const NMHDR& header)
{
    if (header.idFrom == IDC_LIST) {
        if (header.code == LVN_ITEMCHANGED) {
            const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
            // Reports a row only when its selected bit flips. Going from focused (1) to focused
            // and selected (3) differs in bit 2 and prints selected=1; a change of focus alone
            // prints nothing.
            if ((change.uChanged & LVIF_STATE) && ((change.uNewState ^ change.uOldState) & LVIS_SELECTED))
                Say("itemchanged item=%d selected=%d", change.iItem, (change.uNewState & LVIS_SELECTED) ? 1 : 0);
        } else if (header.code == NM_DBLCLK) {
            Say("dblclk item=%d", reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
        } else if (header.code == NM_CLICK) {
            Say("click item=%d", reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
        }
    } else if (header.code == TTN_GETDISPINFOW && header.idFrom == IDOK) {
        // The request is answered by writing into the sender's structure, hence the cast. The text
        // is a literal, so it stays valid after the return.
        auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
        info.lpszText = const_cast<LPWSTR>(L"Accepts the settings");
    }
    (void)dialog;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        CreateControls(dialog);
        // Printed after the controls are made, so a reader that waits for this line can look them
        // up at once.
        Say("ready hwnd=%llu", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(dialog)));
        return TRUE;
    case WM_COMMAND:
        Say("command id=%d code=%d", LOWORD(wParam), HIWORD(wParam));
        if (LOWORD(wParam) == IDC_MESSAGE && HIWORD(wParam) == BN_CLICKED) {
            // Blocks in its own message loop with the dialog disabled. The command line above is
            // therefore out before the box opens, and the msgbox line follows the answer: 1 for
            // OK, 2 for Cancel.
            const int choice = MessageBoxW(dialog, L"Hello from the box", L"Probe box", MB_OKCANCEL | MB_ICONWARNING);
            Say("msgbox %d", choice);
        }
        return TRUE;
    case WM_NOTIFY:
        OnNotify(dialog, *reinterpret_cast<const NMHDR*>(lParam));
        return TRUE;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{420, 330};
        return TRUE;
    case WM_CLOSE:
        Say("close");
        // The one place that ends the dialog: OK and Escape arrive as commands and are merely
        // printed.
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// An empty dialog template (the controls are created in WM_INITDIALOG):
// header, no menu, the standard class, the caption and the font.
std::vector<WORD> DialogTemplate(const wchar_t* caption)
{
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    // This pointer is good only until the first push_back, which may move the buffer, so the
    // header is filled in completely before anything is appended.
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT | DS_MODALFRAME;
    header->cdit = 0;
    header->x = 10;
    header->y = 10;
    header->cx = 340;
    header->cy = 160;
    // The order of the appended fields is fixed, and each string ends in a zero word. A zero for
    // menu or class means none and the default. With DS_SETFONT the point size and font name must
    // follow the caption. "Probe target" gives 9 header words, 2 zeros, 13 for the caption, 1 for
    // the size and 13 for the font: 38 in all.
    words.push_back(0);  // menu
    words.push_back(0);  // class
    for (const wchar_t* c = caption; *c; ++c)
        words.push_back(static_cast<WORD>(*c));
    words.push_back(0);
    words.push_back(8);  // point size
    for (const wchar_t* c = L"MS Shell Dlg"; *c; ++c)
        words.push_back(static_cast<WORD>(*c));
    words.push_back(0);
    return words;
}

}  // namespace

int wmain()
{
    INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES | ICC_BAR_CLASSES |
                                               ICC_STANDARD_CLASSES};
    // Registers the list view, address and tooltip classes; it must run before the dialog creates
    // its controls.
    InitCommonControlsEx(&init);
    const std::vector<WORD> words = DialogTemplate(L"Probe target");
    // Returns once the dialog has ended, so the template outlives its use. The result is 0 after a
    // normal close and -1 if the dialog could not be created; the process itself exits with 0 in
    // both cases.
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                                   reinterpret_cast<const DLGTEMPLATE*>(words.data()), nullptr,
                                                   DialogProc, 0);
    Say("exit %lld", static_cast<long long>(result));
    return 0;
}

// Commands for list-view controls in another process. The list-view messages
// that take a pointer are not carried across processes, so their structures
// and text buffers are placed in the list's own process (RemoteBuffer).
#include "Commands.h"
#include "RemoteBuffer.h"
#include "WindowQueries.h"

#include <windows.h>
#include <commctrl.h>

#include <stdexcept>
#include <vector>

namespace {

// Remote layout: the structure first, then the text buffer it points to.
constexpr std::size_t textOffset = 256;
constexpr std::size_t textChars = 4096;
constexpr std::size_t bufferSize = textOffset + (textChars + 1) * sizeof(wchar_t);
static_assert(sizeof(LVITEMW) <= textOffset && sizeof(LVCOLUMNW) <= textOffset, "remote layout");

int itemCount(HWND list)
{
    return static_cast<int>(sendChecked(list, LVM_GETITEMCOUNT, 0, 0));
}

// The number of columns is the number of items of the list's header.
int columnCount(HWND list)
{
    HWND header = reinterpret_cast<HWND>(sendChecked(list, LVM_GETHEADER, 0, 0));
    const int count = header ? static_cast<int>(sendChecked(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    return count > 0 ? count : 1;
}

int rowArg(const Command& command, std::size_t i, HWND list)
{
    const long long row = command.number(i);
    if (row < 0 || row >= itemCount(list))
        throw std::runtime_error("no row " + command.arg(i));
    return static_cast<int>(row);
}

std::wstring itemText(HWND list, RemoteBuffer& buffer, int row, int column)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = static_cast<LPWSTR>(buffer.remote(textOffset));
    item.cchTextMax = static_cast<int>(textChars);
    buffer.put(0, item);
    buffer.put(textOffset, L'\0');
    sendChecked(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), buffer.param());
    return buffer.getString(textOffset, textChars);
}

// rows <hwnd> <id>: every row, every column.
void rows(const Command& command, JsonWriter& json)
{
    HWND list = controlArg(command, 0);
    const int count = itemCount(list);
    const int columns = columnCount(list);
    RemoteBuffer buffer(list, bufferSize);
    json.key("rows").beginArray();
    for (int row = 0; row < count; ++row) {
        json.beginArray();
        for (int column = 0; column < columns; ++column)
            json.value(itemText(list, buffer, row, column));
        json.endArray();
    }
    json.endArray();
}

// columns <hwnd> <id>: heading, width and format of each column.
void columns(const Command& command, JsonWriter& json)
{
    HWND list = controlArg(command, 0);
    const int count = columnCount(list);
    RemoteBuffer buffer(list, bufferSize);
    json.key("columns").beginArray();
    for (int i = 0; i < count; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = static_cast<LPWSTR>(buffer.remote(textOffset));
        column.cchTextMax = static_cast<int>(textChars);
        buffer.put(0, column);
        buffer.put(textOffset, L'\0');
        if (!sendChecked(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i), buffer.param()))
            throw std::runtime_error("LVM_GETCOLUMN failed for column " + std::to_string(i));
        column = buffer.get<LVCOLUMNW>(0);
        json.beginObject()
            .member("text", buffer.getString(textOffset, textChars))
            .member("width", column.cx)
            .member("fmt", column.fmt)
            .endObject();
    }
    json.endArray();
}

std::vector<int> selectedRows(HWND list)
{
    std::vector<int> result;
    int row = -1;
    for (;;) {
        row = static_cast<int>(sendChecked(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
        if (row < 0)
            return result;
        result.push_back(row);
    }
}

void writeSelection(JsonWriter& json, HWND list)
{
    json.key("rows").beginArray();
    for (int row : selectedRows(list))
        json.value(row);
    json.endArray();
    json.member("focused", sendChecked(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

// selected <hwnd> <id>: {"rows":[...],"focused":N}
void selected(const Command& command, JsonWriter& json)
{
    writeSelection(json, controlArg(command, 0));
}

void setItemState(HWND list, RemoteBuffer& buffer, int row, UINT mask, UINT state)
{
    LVITEMW item{};
    item.stateMask = mask;
    item.state = state;
    buffer.put(0, item);
    if (!sendChecked(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), buffer.param()))
        throw std::runtime_error("LVM_SETITEMSTATE failed for row " + std::to_string(row));
}

// select <hwnd> <id> [i j k...]: exactly these rows selected, the first one
// focused and scrolled into view. The list sends its own LVN_ITEMCHANGED.
void select(const Command& command, JsonWriter& json)
{
    HWND list = controlArg(command, 0);
    std::vector<int> wanted;
    for (std::size_t i = 2; i < command.count(); ++i)
        wanted.push_back(rowArg(command, i, list));
    RemoteBuffer buffer(list, sizeof(LVITEMW));
    setItemState(list, buffer, -1, LVIS_SELECTED, 0);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const UINT state = i == 0 ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED;
        setItemState(list, buffer, wanted[i], state, state);
    }
    if (!wanted.empty())
        sendChecked(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(wanted.front()), FALSE);
    writeSelection(json, list);
}

RECT itemRect(HWND list, int row, int part)
{
    RemoteBuffer buffer(list, sizeof(RECT));
    RECT rect{};
    rect.left = part;
    buffer.put(0, rect);
    if (!sendChecked(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), buffer.param()))
        throw std::runtime_error("LVM_GETITEMRECT failed for row " + std::to_string(row));
    return buffer.get<RECT>(0);
}

// Where a user double-clicks a row: on its label (a list without full-row
// select takes only that part of the row as the item), halfway down.
POINT rowPoint(HWND list, int row)
{
    const RECT bounds = itemRect(list, row, LVIR_BOUNDS);
    const RECT label = itemRect(list, row, LVIR_LABEL);
    RECT client{};
    GetClientRect(list, &client);
    LONG x = (label.left + label.right) / 2;
    if (x < client.left + 1)
        x = client.left + 1;
    if (x > client.right - 2)
        x = client.right - 2;
    return POINT{x, (bounds.top + bounds.bottom) / 2};
}

void postDoubleClick(JsonWriter& json, HWND list, POINT point)
{
    if (const char* reason = mouseUnreachableReason(list)) {
        json.member("posted", false).member("reason", reason);
        return;
    }
    const LPARAM where = MAKELPARAM(point.x, point.y);
    postChecked(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
    postChecked(list, WM_LBUTTONUP, 0, where);
    postChecked(list, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
    postChecked(list, WM_LBUTTONUP, 0, where);
    json.member("posted", true);
    json.key("point").beginArray().value(point.x).value(point.y).endArray();
}

// dblclick <hwnd> <id> <row>: scrolled into view first, as a user would.
void dblClick(const Command& command, JsonWriter& json)
{
    HWND list = controlArg(command, 0);
    const int row = rowArg(command, 2, list);
    sendChecked(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    postDoubleClick(json, list, rowPoint(list, row));
}

// dblclickempty <hwnd> <id>: half a row below the last row.
void dblClickEmpty(const Command& command, JsonWriter& json)
{
    HWND list = controlArg(command, 0);
    RECT client{};
    GetClientRect(list, &client);
    POINT point{client.left + 20, client.top + 10};
    HWND header = reinterpret_cast<HWND>(sendChecked(list, LVM_GETHEADER, 0, 0));
    if (header && IsWindowVisible(header)) {
        RECT headerRect{};
        GetWindowRect(header, &headerRect);
        point.y += headerRect.bottom - headerRect.top;
    }
    const int count = itemCount(list);
    if (count > 0) {
        sendChecked(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(count - 1), FALSE);
        const RECT last = itemRect(list, count - 1, LVIR_BOUNDS);
        point = rowPoint(list, count - 1);
        point.y = last.bottom + (last.bottom - last.top) / 2;
    }
    if (point.y >= client.bottom)
        throw std::runtime_error("no empty space below the last row");
    postDoubleClick(json, list, point);
}

// liststyle <hwnd> <id>: window styles, extended list-view style and view.
void listStyle(const Command& command, JsonWriter& json)
{
    HWND list = controlArg(command, 0);
    json.member("style", static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE)))
        .member("exStyle", static_cast<DWORD>(GetWindowLongW(list, GWL_EXSTYLE)))
        .member("lvExStyle", static_cast<DWORD>(sendChecked(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)))
        .member("view", static_cast<DWORD>(sendChecked(list, LVM_GETVIEW, 0, 0)));
}

}  // namespace

void addListViewCommands(CommandTable& table)
{
    table["rows"] = rows;
    table["columns"] = columns;
    table["selected"] = selected;
    table["select"] = select;
    table["dblclick"] = dblClick;
    table["dblclickempty"] = dblClickEmpty;
    table["liststyle"] = listStyle;
}

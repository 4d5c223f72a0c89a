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

// The structure lies at offset 0 and the text at TextOffset. A larger structure would have its
// tail overwritten when the text's terminator is put in place.
static_assert(sizeof(LVITEMW) <= TextOffset && sizeof(LVCOLUMNW) <= TextOffset, "remote layout");

int ItemCount(HWND list)
{
    return static_cast<int>(SendChecked(list, LVM_GETITEMCOUNT, 0, 0));
}

// The number of columns is the number of items of the list's header.
int ColumnCount(HWND list)
{
    HWND header = reinterpret_cast<HWND>(SendChecked(list, LVM_GETHEADER, 0, 0));
    const int count = header ? static_cast<int>(SendChecked(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    // A list without a header, or with an empty one, counts as one column, so that Rows still
    // reads the item labels.
    return count > 0 ? count : 1;
}

// Takes argument i as a row index and throws unless the list has that row now; an empty list
// rejects every index. The range is checked before the cast to int, since 4294967296 would
// otherwise shrink to row 0.
int RowArg(const Command& command, std::size_t i, HWND list)
{
    const long long row = command.Number(i);
    if (row < 0 || row >= ItemCount(list))
        throw std::runtime_error("no row " + command.Arg(i));
    return static_cast<int>(row);
}

// Reads one cell through a buffer of at least TextBufferBytes in the list's process. The request
// is built locally, but its pszText holds an address that is valid only over there.
std::wstring ItemText(HWND list, RemoteBuffer& buffer, int row, int column)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = static_cast<LPWSTR>(buffer.Remote(TextOffset));
    item.cchTextMax = static_cast<int>(TextChars);
    buffer.Put(0, item);
    // The buffer is reused from cell to cell. Ending the text at its first character keeps the
    // previous cell's text from being read back if the list writes nothing.
    buffer.Put(TextOffset, L'\0');
    SendChecked(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), buffer.Param());
    return buffer.GetString(TextOffset, TextChars);
}

// rows <hwnd> <id>: every row, every column.
void Rows(const Command& command, JsonWriter& json)
{
    HWND list = ControlArg(command, 0);
    const int count = ItemCount(list);
    const int columns = ColumnCount(list);
    // One buffer serves all the cells, which spares opening the process and allocating memory for
    // each of them.
    RemoteBuffer buffer(list, TextBufferBytes);
    json.Key("rows").BeginArray();
    for (int row = 0; row < count; ++row) {
        json.BeginArray();
        for (int column = 0; column < columns; ++column)
            json.Value(ItemText(list, buffer, row, column));
        json.EndArray();
    }
    json.EndArray();
}

// columns <hwnd> <id>: heading, width and format of each column.
void Columns(const Command& command, JsonWriter& json)
{
    HWND list = ControlArg(command, 0);
    const int count = ColumnCount(list);
    RemoteBuffer buffer(list, TextBufferBytes);
    json.Key("columns").BeginArray();
    for (int i = 0; i < count; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = static_cast<LPWSTR>(buffer.Remote(TextOffset));
        column.cchTextMax = static_cast<int>(TextChars);
        buffer.Put(0, column);
        buffer.Put(TextOffset, L'\0');
        if (!SendChecked(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i), buffer.Param()))
            throw std::runtime_error("LVM_GETCOLUMN failed for column " + std::to_string(i));
        // The list fills in the remote copy, so the structure has to be fetched again; until then
        // the local one holds only the request.
        column = buffer.Get<LVCOLUMNW>(0);
        json.BeginObject()
            .Member("text", buffer.GetString(TextOffset, TextChars))
            .Member("width", column.cx)
            .Member("fmt", column.fmt)
            .EndObject();
    }
    json.EndArray();
}

// Collects the selected rows in ascending order. LVM_GETNEXTITEM searches after the row it is
// given, so -1 starts at the top and each hit is the start of the next search: with rows 2 and 5
// selected, the answers are 2, 5 and then -1, which ends the loop.
std::vector<int> SelectedRows(HWND list)
{
    std::vector<int> result;
    int row = -1;
    for (;;) {
        row = static_cast<int>(SendChecked(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
        if (row < 0)
            return result;
        result.push_back(row);
    }
}

void WriteSelection(JsonWriter& json, HWND list)
{
    json.Key("rows").BeginArray();
    for (int row : SelectedRows(list))
        json.Value(row);
    json.EndArray();
    // This is -1 when no row has the focus.
    json.Member("focused", SendChecked(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

// selected <hwnd> <id>: {"rows":[...],"focused":N}
void Selected(const Command& command, JsonWriter& json)
{
    WriteSelection(json, ControlArg(command, 0));
}

// Changes only the state bits named in mask and leaves the others as they are. Row -1 stands for
// all rows at once, as LVM_SETITEMSTATE defines it.
void SetItemState(HWND list, RemoteBuffer& buffer, int row, UINT mask, UINT state)
{
    LVITEMW item{};
    item.stateMask = mask;
    item.state = state;
    buffer.Put(0, item);
    if (!SendChecked(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), buffer.Param()))
        throw std::runtime_error("LVM_SETITEMSTATE failed for row " + std::to_string(row));
}

// select <hwnd> <id> [i j k...]: exactly these rows selected, the first one
// focused and scrolled into view. The list sends its own LVN_ITEMCHANGED.
void Select(const Command& command, JsonWriter& json)
{
    HWND list = ControlArg(command, 0);
    std::vector<int> wanted;
    // All the arguments are checked before anything is changed, so a bad row number leaves the old
    // selection in place.
    for (std::size_t i = 2; i < command.Count(); ++i)
        wanted.push_back(RowArg(command, i, list));
    RemoteBuffer buffer(list, sizeof(LVITEMW));
    // Clears the selection of every row. The focus bit is not in the mask, so a call without row
    // numbers deselects everything but does not take the focus away.
    SetItemState(list, buffer, -1, LVIS_SELECTED, 0);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const UINT state = i == 0 ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED;
        SetItemState(list, buffer, wanted[i], state, state);
    }
    if (!wanted.empty())
        SendChecked(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(wanted.front()), FALSE);
    // The selection is read back from the list, so the output shows what the list made of the
    // request rather than the request itself.
    WriteSelection(json, list);
}

// Returns a rectangle in the list's client coordinates. The RECT serves both ways: LVM_GETITEMRECT
// reads the wanted part from its left field and then overwrites the whole structure.
RECT ItemRect(HWND list, int row, int part)
{
    RemoteBuffer buffer(list, sizeof(RECT));
    RECT rect{};
    rect.left = part;
    buffer.Put(0, rect);
    if (!SendChecked(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), buffer.Param()))
        throw std::runtime_error("LVM_GETITEMRECT failed for row " + std::to_string(row));
    return buffer.Get<RECT>(0);
}

// Where a user double-clicks a row: on its label (a list without full-row
// select takes only that part of the row as the item), halfway down.
POINT RowPoint(HWND list, int row)
{
    const RECT bounds = ItemRect(list, row, LVIR_BOUNDS);
    const RECT label = ItemRect(list, row, LVIR_LABEL);
    RECT client{};
    GetClientRect(list, &client);
    // The middle of a label that is wide or scrolled sideways can lie outside the client area, so
    // x is held inside it. With a client width of 300 and a label from 200 to 600, the middle is
    // 400 and x becomes 298.
    LONG x = (label.left + label.right) / 2;
    if (x < client.left + 1)
        x = client.left + 1;
    if (x > client.right - 2)
        x = client.right - 2;
    return POINT{x, (bounds.top + bounds.bottom) / 2};
}

// Takes a point in the list's client coordinates. A list the mouse could not reach gets no
// messages, and the reason goes into the output instead of being thrown as an error.
void PostDoubleClick(JsonWriter& json, HWND list, POINT point)
{
    if (const char* reason = MouseUnreachableReason(list)) {
        json.Member("posted", false).Member("reason", reason);
        return;
    }
    // The message carries x in the low 16 bits and y in the high ones: (40, 25) becomes
    // 0x00190028.
    const LPARAM where = MAKELPARAM(point.x, point.y);
    // This is the order in which Windows delivers a double click: the second press arrives as
    // WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN, and each press has its release.
    PostChecked(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostChecked(list, WM_LBUTTONUP, 0, where);
    PostChecked(list, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
    PostChecked(list, WM_LBUTTONUP, 0, where);
    json.Member("posted", true);
    json.Key("point").BeginArray().Value(point.x).Value(point.y).EndArray();
}

// dblclick <hwnd> <id> <row>: scrolled into view first, as a user would.
void DblClick(const Command& command, JsonWriter& json)
{
    HWND list = ControlArg(command, 0);
    const int row = RowArg(command, 2, list);
    SendChecked(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    // The point is worked out only after the scrolling, because item rectangles are client
    // coordinates and move with it.
    PostDoubleClick(json, list, RowPoint(list, row));
}

// dblclickempty <hwnd> <id>: half a row below the last row.
void DblClickEmpty(const Command& command, JsonWriter& json)
{
    HWND list = ControlArg(command, 0);
    RECT client{};
    GetClientRect(list, &client);
    // This point is used as it stands only when the list has no rows. A visible header covers the
    // top of the client area, so its height is added to get below it.
    POINT point{client.left + 20, client.top + 10};
    HWND header = reinterpret_cast<HWND>(SendChecked(list, LVM_GETHEADER, 0, 0));
    if (header && IsWindowVisible(header)) {
        RECT headerRect{};
        GetWindowRect(header, &headerRect);
        point.y += headerRect.bottom - headerRect.top;
    }
    const int count = ItemCount(list);
    if (count > 0) {
        // Without this scroll the last row could lie far below the client area, and free space
        // under it would not be found.
        SendChecked(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(count - 1), FALSE);
        const RECT last = ItemRect(list, count - 1, LVIR_BOUNDS);
        point = RowPoint(list, count - 1);
        // A last row from 100 to 120 gives y = 130. If the client area ends at 125, that point is
        // outside and the command fails below.
        point.y = last.bottom + (last.bottom - last.top) / 2;
    }
    if (point.y >= client.bottom)
        throw std::runtime_error("no empty space below the last row");
    PostDoubleClick(json, list, point);
}

// liststyle <hwnd> <id>: window styles, extended list-view style and view.
void ListStyle(const Command& command, JsonWriter& json)
{
    HWND list = ControlArg(command, 0);
    // As DWORD, a value with its top bit set is written as a positive number, not a negative one.
    json.Member("style", static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE)))
        .Member("exStyle", static_cast<DWORD>(GetWindowLongW(list, GWL_EXSTYLE)))
        .Member("lvExStyle", static_cast<DWORD>(SendChecked(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)))
        .Member("view", static_cast<DWORD>(SendChecked(list, LVM_GETVIEW, 0, 0)));
}

}  // namespace

// The handlers are local to this file; these entries are how other code reaches them, by command
// name.
void AddListViewCommands(CommandTable& table)
{
    table["rows"] = Rows;
    table["columns"] = Columns;
    table["selected"] = Selected;
    table["select"] = Select;
    table["dblclick"] = DblClick;
    table["dblclickempty"] = DblClickEmpty;
    table["liststyle"] = ListStyle;
}

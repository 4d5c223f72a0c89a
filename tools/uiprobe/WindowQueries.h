// Reading windows of other processes: names, texts, controls, and sending
// them messages without hanging on a window that does not answer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

class Command;
class JsonWriter;

// How windows are named in commands and answers: the handle as a number.
unsigned long long HandleNumber(HWND window);

// Argument i as a window handle; throws unless it names an existing window.
HWND WindowArg(const Command& command, std::size_t i);
// Arguments i and i+1 as (window, control id): the control with that id among
// the window's children (or deeper descendants). Throws when there is none.
HWND ControlArg(const Command& command, std::size_t i);

std::wstring ClassName(HWND window);
// The window's own caption as the system keeps it (no message is sent).
std::wstring CaptionText(HWND window);
// The text the window reports for WM_GETTEXT (edit contents and the like);
// the caption when the window does not answer in time.
std::wstring WindowText(HWND window);

// The top-level windows of this thread's desktop, in Z order.
std::vector<HWND> TopLevelWindows();
// Every descendant of window, depth first in Z order.
std::vector<HWND> DescendantWindows(HWND window);
DWORD ProcessOf(HWND window);

// SendMessageTimeoutW with a bound on the wait; throws when the message
// fails or the window does not answer in time.
LRESULT SendChecked(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs = 5000);
// PostMessageW; throws when it fails.
void PostChecked(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Why a user could not click the window ("hidden" or "disabled": itself or
// a window it sits in), or null when the mouse can reach it.
const char* MouseUnreachableReason(HWND window);

std::wstring FromUtf8(const std::string& text);
// "what failed (error N)" with GetLastError.
std::string FailureText(const char* what);

// Members rect:[l,t,r,b] (or under another name).
void WriteRect(JsonWriter& json, const char* name, const RECT& rect);

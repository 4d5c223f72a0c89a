// Modal message boxes with the application's name as caption.
#pragma once

#include <windows.h>

int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK);
// The text is string nIDPrompt of the program's string table.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK);

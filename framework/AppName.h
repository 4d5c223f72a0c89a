#pragma once

// The application's name: the executable's file name without its extension.
const wchar_t* AfxGetAppName();

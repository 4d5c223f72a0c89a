#pragma once

// Registers the window classes of the common controls that the program's
// dialogs contain (list view, IP address, tooltip). Cheap after the first call.
void EnsureCommonControls();

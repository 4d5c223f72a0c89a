// Sizes given for 96 dots per inch, at the screen's real resolution. The
// program declares itself DPI aware, so the system scales none of its pixel
// sizes: the column widths and the button icons follow the DPI here.
#pragma once

constexpr int DefaultDpi = 96;

// A length in pixels at 96 DPI, at `dpi`, rounded to the nearest pixel.
int ScaleForDpi(int pixels, int dpi);

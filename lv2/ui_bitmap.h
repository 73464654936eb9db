// The setup window's bitmaps for the LV2 UI: an uncompressed 8-bit BMP with
// its colour table (what tools/artwork draws and the DLLs carry as
// resources) read into a cairo image.
#pragma once

#include <cairo/cairo.h>

// The image, or null where the file is missing or not such a BMP.
cairo_surface_t* uiLoadBitmap(const char* path);

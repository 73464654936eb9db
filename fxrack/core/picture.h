// Pictures as fxrack writes them: PNG bytes from GDI+, so that they go to
// their file through the same temporary file and rename as every output.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <vector>

namespace fxrack {

// GDI+ must be started. False when it cannot encode.
bool pngBytes(Gdiplus::Bitmap& picture, std::vector<uint8_t>* png);

}  // namespace fxrack

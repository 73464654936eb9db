// Draws a figure with GDI+ and encodes it as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotfigure.h"

namespace fxrack {

// The figure at width x height pixels as the bytes of a PNG file; false with
// a reason when GDI+ cannot draw or encode it.
bool figurePng(const measure::Figure& figure, int width, int height, std::vector<uint8_t>* png, std::string* why);

}  // namespace fxrack

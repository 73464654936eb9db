// Paints an LV2 UI's controls with cairo, in the colours the setup window's
// system controls have on the suite's palette.
#pragma once

#include <cairo/cairo.h>

#include "ui_controls.h"

// The controls over the face colour, the logo (where given) at (logoX, logoY).
void uiDraw(const UiControls& ui, cairo_t* cr, int width, int height, cairo_surface_t* logo, int logoX, int logoY);

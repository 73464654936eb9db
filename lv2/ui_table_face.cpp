// The face of a window made of standard controls: the control table's
// controls (ui_controls.h) drawn over the window's colour with its logo.
#include <new>

#include "effecthooks.h"
#include "ui_draw.h"
#include "ui_face.h"
#include "windowlook.h"

// The table's controls with their state, and the logo, which the face owns.
struct UiFace {
    UiControls controls;
    cairo_surface_t* logo = nullptr;  // the library's "ModuleBit"
};

UiFace* uiFaceCreate(const char* bundlePath, UiPorts ports)
{
    auto* face = new (std::nothrow) UiFace;
    if (!face)
        return nullptr;
    uiStart(face->controls, effectControls, *effectHooks.params);
    face->controls.write = ports.write;
    face->controls.host = ports.host;
    // The logo stays null where the look paints none or the bitmap can't be had, and uiDraw then
    // gets a null logo.
    if (effectWindowLook.paintsLogo)
        face->logo = uiBundleBitmap(bundlePath, effectWindowLook.bitmapNames[0]);
    return face;
}

void uiFaceDestroy(UiFace* face)
{
    // A null face is accepted. The logo is released through cairo, since deleting the face would
    // only drop the pointer.
    if (face && face->logo)
        cairo_surface_destroy(face->logo);
    delete face;
}

void uiFaceDraw(UiFace& face, cairo_t* cr, int width, int height)
{
    uiDraw(face.controls, cr, width, height, face.logo, effectWindowLook.logoX, effectWindowLook.logoY);
    // Cleared once the drawing holds every change so far, so uiFaceChanged stays false until a
    // control changes again. Without this, each idle call would paint the window anew.
    face.controls.changed = false;
}

bool uiFaceChanged(const UiFace& face) { return face.controls.changed; }
void uiFacePress(UiFace& face, int x, int y) { uiPress(face.controls, x, y); }
void uiFaceDrag(UiFace& face, int x, int y) { uiDrag(face.controls, x, y); }
void uiFaceRelease(UiFace& face) { uiRelease(face.controls); }
void uiFaceWheel(UiFace& face, int x, int y, int notches) { uiWheel(face.controls, x, y, notches); }
void uiFaceKey(UiFace& face, UiKey key, const char* typed) { uiKey(face.controls, key, typed); }
void uiFacePortEvent(UiFace& face, uint32_t port, float value) { uiPortEvent(face.controls, port, value); }
// Nothing here is timed: these controls change only by input or port events.
void uiFaceTick(UiFace&, double) {}
void uiFaceWriteControlList(const UiFace& face, FILE* out) { uiWriteControlList(face.controls, out); }

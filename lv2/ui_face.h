// What an LV2 UI's window shows and how it takes input, behind the X11 side
// (ui_x11.cpp): the control table's controls (ui_table_face.cpp) or an
// effect's own painted face (saturation_ui.cpp). One is linked into each UI.
#pragma once

#include <cairo/cairo.h>

#include <cstdint>
#include <cstdio>

#include "ui_controls.h"

struct UiFace;

// Where the face's edits go: the plug-in's ports.
struct UiPorts {
    void (*write)(void* host, uint32_t port, float value) = nullptr;
    void* host = nullptr;
};

// With the bitmaps the bundle carries (named as the library's resources:
// ModuleBit.bmp, ...); null when memory fails.
UiFace* uiFaceCreate(const char* bundlePath, UiPorts ports);
void uiFaceDestroy(UiFace* face);

void uiFaceDraw(UiFace& face, cairo_t* cr, int width, int height);
// Something changed since the face was last drawn.
bool uiFaceChanged(const UiFace& face);

void uiFacePress(UiFace& face, int x, int y);
void uiFaceDrag(UiFace& face, int x, int y);
void uiFaceRelease(UiFace& face);
void uiFaceWheel(UiFace& face, int x, int y, int notches);
void uiFaceKey(UiFace& face, UiKey key, const char* typed);
// A port's value from the host: a parameter (automation, presets) or a meter.
void uiFacePortEvent(UiFace& face, uint32_t port, float value);
// The host's idle call, with a steady clock in seconds: held peaks let go.
void uiFaceTick(UiFace& face, double seconds);

// The control list (one control a line: kind, rectangle, enabled, value, text).
void uiFaceWriteControlList(const UiFace& face, FILE* out);

// The bundle's copy of a library bitmap by its resource name, or null.
cairo_surface_t* uiBundleBitmap(const char* bundlePath, const char* name);

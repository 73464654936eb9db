// The saturation panel as the LV2 UI's face: the plug-in window's five
// bitmaps and its layout (saturation_panel_layout.h), the sliders dragged,
// the lamps pressed as there, the LED meter fed by the meter ports and its
// held peaks put out by the panel's rule. The power lamp lights and goes out under a press but
// closes nothing: the host closes its window.
#include <algorithm>
#include <cstring>
#include <new>

#include "effecthooks.h"
#include "lv2effect.h"
#include "saturation_meters.h"
#include "saturation_panel_layout.h"
#include "ui_face.h"
#include "windowlook.h"

namespace {
// The bitmaps in the order of the look's names.
enum PanelBitmap { faceBitmap, thumbBitmap, lampOffBitmap, lampOnBitmap, meterLitBitmap, bitmapCount };
constexpr double peakHoldSeconds = peakHoldMs / 1000.0;

const ParamTable& table() { return *effectHooks.params; }

int rowOf(const ParamRow& param)
{
    for (int r = 0; r < table().rowCount && r < maxUiParams; ++r)
        if (std::strcmp(table().rows[r].name, param.name) == 0)
            return r;
    return -1;
}
}  // namespace

struct UiFace {
    UiPorts ports;
    cairo_surface_t* bitmaps[bitmapCount] = {};
    int16_t stored[maxUiParams] = {};
    int dragging = -1;      // the slider whose thumb is held
    int lastY = 0;
    bool powerHeld = false;
    int16_t shown[2] = {meterSilent, meterSilent};
    int16_t peak[2] = {meterSilent, meterSilent};
    double nextPeakRelease = -1;  // the peak-hold tick's next time, from the first idle call
    bool changed = true;
};

namespace {
int valueOf(const UiFace& face, const ParamRow& param)
{
    const int r = rowOf(param);
    return r >= 0 ? face.stored[r] : 0;
}

void store(UiFace& face, const ParamRow& param, int value)
{
    const int r = rowOf(param);
    if (r < 0)
        return;
    face.stored[r] = static_cast<int16_t>(heldTo(value, param));
    if (face.ports.write)
        face.ports.write(face.ports.host, lv2ParamPort(table(), r), lv2PortFromStored(table().rows[r], face.stored[r]));
    face.changed = true;
}

bool lampLit(const UiFace& face, const Lamp& lamp)
{
    switch (lamp.role) {
    case LampRole::choice:
        return valueOf(face, *lamp.param) == choiceCode(*lamp.param, lamp.choice);
    case LampRole::toggle:
        return valueOf(face, *lamp.param) != 0;
    case LampRole::power:
        return !face.powerHeld;
    }
    return false;
}

void copy(cairo_t* cr, cairo_surface_t* from, int fromX, int fromY, int x, int y, int width, int height)
{
    if (!from || width <= 0 || height <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, from, x - fromX, y - fromY);
    cairo_paint(cr);
    cairo_restore(cr);
}
}  // namespace

UiFace* uiFaceCreate(const char* bundlePath, UiPorts ports)
{
    auto* face = new (std::nothrow) UiFace;
    if (!face)
        return nullptr;
    face->ports = ports;
    for (int b = 0; b < bitmapCount; ++b)
        face->bitmaps[b] = uiBundleBitmap(bundlePath, effectWindowLook.bitmapNames[b]);
    for (int r = 0; r < table().rowCount && r < maxUiParams; ++r)
        face->stored[r] = table().rows[r].defaultValue;
    return face;
}

void uiFaceDestroy(UiFace* face)
{
    if (!face)
        return;
    for (cairo_surface_t* bitmap : face->bitmaps)
        if (bitmap)
            cairo_surface_destroy(bitmap);
    delete face;
}

void uiFaceDraw(UiFace& face, cairo_t* cr, int width, int height)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    copy(cr, face.bitmaps[faceBitmap], 0, 0, 0, 0, width, height);
    for (const Slider& s : sliders)
        copy(cr, face.bitmaps[thumbBitmap], 0, 0, s.columnX, thumbTopFor(s, valueOf(face, *s.param)), columnWidth,
             thumbHeight);
    for (const Lamp& lamp : lamps)
        copy(cr, face.bitmaps[lampLit(face, lamp) ? lampOnBitmap : lampOffBitmap], 0, 0, lamp.x, lamp.y, lampSize,
             lampSize);
    // Lit from the shown level to the bottom, and the held peak's row.
    for (int channel = 0; channel < 2; ++channel) {
        const int x = channel * meterColumnWidth;
        if (face.shown[channel] > meterSilent) {
            const int top = meterRowTop(face.shown[channel]);
            copy(cr, face.bitmaps[meterLitBitmap], x, top, meterX + x, meterY + top, meterColumnWidth,
                 meterHeight - top);
        }
        if (face.peak[channel] > face.shown[channel]) {
            const int top = meterRowTop(face.peak[channel]);
            copy(cr, face.bitmaps[meterLitBitmap], x, top, meterX + x, meterY + top, meterColumnWidth,
                 meterRowHeight);
        }
    }
    face.changed = false;
}

bool uiFaceChanged(const UiFace& face) { return face.changed; }

void uiFacePress(UiFace& face, int x, int y)
{
    for (int i = 0; i < static_cast<int>(std::size(sliders)); ++i)
        if (thumbHitFor(sliders[i], valueOf(face, *sliders[i].param), x, y)) {
            face.dragging = i;
            face.lastY = y;
            return;
        }
    for (const Lamp& lamp : lamps) {
        if (!lamp.hot.holds(x, y))
            continue;
        switch (lamp.role) {
        case LampRole::choice:
            if (!lampLit(face, lamp))
                store(face, *lamp.param, choiceCode(*lamp.param, lamp.choice));
            break;
        case LampRole::toggle:
            store(face, *lamp.param, choiceCode(*lamp.param, lampLit(face, lamp) ? "off" : "on"));
            break;
        case LampRole::power:
            face.powerHeld = true;
            face.changed = true;
            break;
        }
        return;
    }
}

// Down lowers the value by the pixels moved since the last point.
void uiFaceDrag(UiFace& face, int, int y)
{
    if (face.dragging < 0)
        return;
    const Slider& s = sliders[face.dragging];
    store(face, *s.param, valueOf(face, *s.param) - (y - face.lastY) * unitsPerPixel(s));
    face.lastY = y;
}

void uiFaceRelease(UiFace& face)
{
    face.dragging = -1;
    if (face.powerHeld) {
        face.powerHeld = false;
        face.changed = true;
    }
}

void uiFaceWheel(UiFace&, int, int, int) {}
void uiFaceKey(UiFace&, UiKey, const char*) {}

void uiFacePortEvent(UiFace& face, uint32_t port, float value)
{
    for (int m = 0; m < lv2Effect.meterCount && m < 2; ++m) {
        if (port != lv2MeterPort(table(), m))
            continue;
        // Each value is a meter tick's level.
        const int level = value >= 0 ? 0 : (value > meterSilent ? static_cast<int>(value) : meterSilent);
        if (level != face.shown[m] || level > face.peak[m])
            face.changed = true;
        meterColumnAdvance(face.shown[m], face.peak[m], level);
        return;
    }
    const int r = lv2RowOfPort(table(), port);
    if (r < 0 || r >= maxUiParams)
        return;
    const int stored = lv2StoredFromPort(table().rows[r], value);
    if (stored != face.stored[r]) {
        face.stored[r] = static_cast<int16_t>(stored);
        face.changed = true;
    }
}

// The peak-hold tick repeats from the window's first idle call, as the
// panel's timer from its opening, and puts out both columns' peaks at once.
void uiFaceTick(UiFace& face, double seconds)
{
    if (face.nextPeakRelease < 0) {
        face.nextPeakRelease = seconds + peakHoldSeconds;
        return;
    }
    if (seconds < face.nextPeakRelease)
        return;
    for (int channel = 0; channel < 2; ++channel) {
        if (meterColumnReleasePeak(face.shown[channel], face.peak[channel]).height > 0)
            face.changed = true;
    }
    // A late idle call releases once and the ticks go on from it.
    face.nextPeakRelease += peakHoldSeconds;
    if (face.nextPeakRelease <= seconds)
        face.nextPeakRelease = seconds + peakHoldSeconds;
}

void uiFaceWriteControlList(const UiFace& face, FILE* out)
{
    for (const Slider& s : sliders)
        std::fprintf(out, "slider %d %d %d %d 1 %d %s\n", s.columnX, thumbTopFor(s, valueOf(face, *s.param)),
                     columnWidth, thumbHeight, valueOf(face, *s.param), s.param->name);
    for (const Lamp& lamp : lamps)
        std::fprintf(out, "lamp %d %d %d %d 1 %d %s\n", lamp.x, lamp.y, lampSize, lampSize, lampLit(face, lamp) ? 1 : 0,
                     lamp.param ? (lamp.choice ? lamp.choice : lamp.param->name) : "power");
    for (int channel = 0; channel < 2; ++channel)
        std::fprintf(out, "meter %d %d %d %d 1 %d %s\n", meterX + channel * meterColumnWidth, meterY, meterColumnWidth,
                     meterHeight, face.shown[channel], channel == 0 ? "left" : "right");
    for (int channel = 0; channel < 2; ++channel)
        std::fprintf(out, "peak %d %d %d %d 1 %d %s\n", meterX + channel * meterColumnWidth, meterY, meterColumnWidth,
                     meterHeight, face.peak[channel], channel == 0 ? "left" : "right");
    std::fflush(out);
}

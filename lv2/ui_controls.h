// The state of an LV2 UI drawn from an effect's control table: the stored
// value of every parameter, the keyboard focus, what each field shows, and
// the rules of input as the setup window has them (a field stores its text
// when it loses the focus or takes Enter, a trackbar stores every step of a
// drag, radio sets, the bypass box, the enable rules). No toolkit and no
// display: the X11 side feeds it events and draws what it holds.
#pragma once

#include <cstdint>
#include <cstdio>

#include "controltable.h"
#include "effectparams.h"

inline constexpr int maxUiParams = 16;
inline constexpr int maxUiControls = 64;
inline constexpr int uiFieldTextSize = 24;

enum class UiKey : uint8_t { other, tab, backTab, enter, backspace, left, right, up, down, pageUp, pageDown, home, end, space };

struct UiControls {
    ControlTable rows{};
    const ParamTable* params = nullptr;
    int16_t stored[maxUiParams] = {};
    char fieldText[maxUiControls][uiFieldTextSize] = {};  // what each field row shows
    int focus = -1;      // the row with the keyboard focus, or -1
    int dragging = -1;   // the trackbar row whose thumb is held, or -1
    int dragGrip = 0;    // where on the thumb it was taken, from the thumb's centre
    bool changed = true; // to be drawn again
    // Where a parameter's new value goes: its port.
    void (*write)(void* host, uint32_t port, float value) = nullptr;
    void* host = nullptr;
};

// A trackbar's channel along its axis and the thumb on it, in window pixels.
struct TrackbarGeometry {
    bool vertical;
    int channelStart, channelEnd;  // the positions' ends along the axis
    int across;                    // the thumb's centre line across the axis
    int thumbCentre;               // along the axis
    int thumbHalfLength;           // along the axis
    int thumbHalfWidth;            // across it
};

// Defaults from the parameter table; fields filled.
void uiStart(UiControls& ui, ControlTable rows, const ParamTable& params);
// The host set a control port (automation, a preset, the plug-in's default).
void uiPortEvent(UiControls& ui, uint32_t port, float value);

void uiPress(UiControls& ui, int x, int y);
void uiDrag(UiControls& ui, int x, int y);
void uiRelease(UiControls& ui);
// Wheel notches away from the user (negative toward), over the control under the pointer.
void uiWheel(UiControls& ui, int x, int y, int notches);
// A key with the text it types (printable characters only).
void uiKey(UiControls& ui, UiKey key, const char* typed);

const ParamRow* uiParam(const UiControls& ui, const ControlRow& row);
int uiStored(const UiControls& ui, const ParamRow& param);
bool uiEnabled(const UiControls& ui, const ControlRow& row);
// A trackbar's or up-down's position, a radio's or check box's check (0 or 1).
int uiPosition(const UiControls& ui, const ControlRow& row);
bool uiChecked(const UiControls& ui, const ControlRow& row);
TrackbarGeometry uiTrackbarGeometry(const UiControls& ui, const ControlRow& row);
// Where a trackbar position lies along the channel, in window pixels.
int uiTrackbarAt(const TrackbarGeometry& g, const ParamRow& param, int position);

// The rectangle a row's control takes: its own, but the system's up-down
// is never narrower than 16 pixels.
struct UiRect {
    int x, y, width, height;
};
UiRect uiRect(const ControlRow& row);

// The control list: one line per row in table order, "kind x y width height
// enabled value text", the value being a position, a check or "-", the text
// the row's own or what a field shows.
void uiWriteControlList(const UiControls& ui, FILE* out);
const char* uiKindName(ControlKind kind);

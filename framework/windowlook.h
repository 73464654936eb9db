// What a library's setup window is beside its controls: titles, size, logo,
// bitmaps and when it tells the host about keys. Plain data, read by the Win32
// window and by the LV2 UI (which opens at the same client size).
#pragma once

inline constexpr int maxLibraryBitmaps = 5;

// When "OrlToggleAccel" goes out relative to showing and to storing the
// position on close.
enum class AccelNotice {
    beforeShowing,  // open: built, notify, show; close: store, notify, destroy
    afterShowing,   // open: show, notify; close: notify, store, destroy
};

struct SetupWindowLook {
    const char* trackTitle;         // followed by the track number from 1
    const char* outputTitle;        // followed by the output number from 1
    int width = 0;                  // outer size
    int height = 0;
    int clientWidth = 0;            // the outer size grows where the system's frame would
    int clientHeight = 0;           // leave a smaller client area than this (0: no minimum)
    bool paintsLogo = true;         // bitmap 0 at (logoX, logoY) before the effect paints
    int logoX = 0;
    int logoY = 0;
    AccelNotice accelNotice = AccelNotice::beforeShowing;
    // RT_BITMAP resources made into bitmaps by FXInit, "ModuleBit" first (the
    // one FXChangePalette remakes); unused entries null.
    const char* bitmapNames[maxLibraryBitmaps] = {"ModuleBit"};
};
extern const SetupWindowLook effectWindowLook;

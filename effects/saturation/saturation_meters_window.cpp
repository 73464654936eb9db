// The panel's LED meter: two columns of 40 one-dB rows from 0 dB at the top,
// moved every 50 ms to the level of the ring entry of the host's playback
// position, so they follow what is heard rather than what is processed; a
// held-peak row per column, put out every 2.5 s. A tick redraws only the rows
// that change.
#include "fxhost.h"
#include "saturation_instance.h"
#include "saturation_meters.h"
#include "saturation_panel.h"
#include "saturation_panel_layout.h"
#include "saturation_panel_window.h"
#include "saturation_sound.h"
#include "setupwnd.h"

namespace {
constexpr UINT_PTR meterTickId = 1019;
constexpr UINT_PTR peakHoldTickId = 1020;

void drawRows(HDC dc, int channel, const MeterRows& rows)
{
    if (rows.height <= 0)
        return;
    const int x = meterX + channel * meterColumnWidth, y = meterY + rows.top;
    if (rows.lit)
        bitmapCopy(dc, x, y, meterColumnWidth, rows.height, meterLitBitmap, channel * meterColumnWidth, rows.top);
    else
        bitmapCopy(dc, x, y, meterColumnWidth, rows.height, faceBitmap, x, y);
}

void meterTick(int slot)
{
    // After FXShutDown the host's record is gone and the rings with it.
    if (!hostInfo)
        return;
    const std::array<int, 2> levels =
        meterLevelsAt(slot, hostInfo->playPosition, fullScaleInUse(fullScale, hostInfo->bytesPerSample));
    for (int channel = 0; channel < 2; ++channel)
        drawRows(setupDc, channel, meterAdvance(slot, channel, levels[channel]));
}

void peakHoldTick(int slot)
{
    for (int channel = 0; channel < 2; ++channel)
        drawRows(setupDc, channel, meterReleasePeak(slot, channel));
}
}  // namespace

void meterBlank(HDC dc, int slot)
{
    bitmapCopy(dc, meterX, meterY, meterWidth, meterHeight, faceBitmap, meterX, meterY);
    meterShowNothing(slot);
}

void meterTimer(UINT_PTR id, int slot)
{
    if (id == meterTickId)
        meterTick(slot);
    else if (id == peakHoldTickId)
        peakHoldTick(slot);
}

void meterPanelClosed(int slot)
{
    for (int channel = 0; channel < 2; ++channel)
        meterDisplay.meterPeak[slot][channel] = meterSilent;
}

void panelMetersStart()
{
    if (!setupWindow)
        return;
    SetTimer(setupWindow, meterTickId, meterTickMs, nullptr);
    SetTimer(setupWindow, peakHoldTickId, peakHoldMs, nullptr);
}

// The blanked meter shows nothing for the panel's slot, whichever slot
// ended, so that the next tick relights its columns whole.
bool panelMetersStop()
{
    if (!setupWindow)
        return false;
    KillTimer(setupWindow, meterTickId);
    KillTimer(setupWindow, peakHoldTickId);
    meterBlank(setupDc, setupSlot);
    return true;
}

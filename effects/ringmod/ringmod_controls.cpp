// The ring modulator's setup window as data: titles, size, logo and its
// controls, four trackbars with their fields, the bypass box and Close.
#include "controltable.h"
#include "ringmod_params.h"
#include "windowlook.h"

// Lays out a setup window as constant data and runs no logic of its own. Small constexpr builders
// fix the size and kind of each sort of control, so a row gives little more than id, position and
// parameter. A trackbar and its field are tied together by pointing at the same ParamRow, not by
// their ids.
const SetupWindowLook effectWindowLook = {
    .trackTitle = "Osma32 1.6 - Track ",
    .outputTitle = "Osma32 1.6 - Output Track ",
    .width = 350,
    .height = 233,
    .logoX = 4,
    .logoY = 173,
};

namespace {
constexpr ControlRow trackbar(int id, int x, int y, int width, const ParamRow& param, const char* text)
{
    return {.kind = ControlKind::trackbar, .text = text, .style = ControlStyle::tabStop, .id = id, .x = x, .y = y,
            .width = width, .height = 30, .param = &param, .tickEveryTenth = true};
}
// No tab stop.
constexpr ControlRow field(int id, int x, int y, int width, const ParamRow& param, int textLimit)
{
    // The limit follows the longest range label: 4 for "5000", 3 for "100".
    return {.kind = ControlKind::field, .text = "", .id = id, .x = x, .y = y, .width = width, .height = 20,
            .param = &param, .textLimit = textLimit};
}
constexpr ControlRow label(int id, int x, int y, const char* text)
{
    return {.kind = ControlKind::label, .text = text, .id = id, .x = x, .y = y, .width = 30, .height = 20};
}
constexpr ControlRow frame(int id, int x, int y, const char* text)
{
    // The fixed size keeps the grid apart: a left frame at x 4 ends at 171, just before the right
    // one at 172, and the upper row ends at 82, above the lower at 90.
    return {.kind = ControlKind::groupBox, .text = text, .id = id, .x = x, .y = y, .width = 167, .height = 77};
}

// Both range labels of a group share one id (1014 twice, for example), so an id alone does not
// single out a label.
const ControlRow controls[] = {
    trackbar(1004, 6, 45, 127, ringFreqParam, "Speed"),
    label(1014, 13, 27, "0"),
    label(1014, 112, 27, "5000"),
    field(1009, 134, 50, 35, ringFreqParam, 4),
    frame(1012, 4, 5, "Ring Mod Freq (Hz)"),
    trackbar(1003, 179, 45, 130, ringDepthParam, "Depth"),
    label(1016, 187, 27, "0"),
    label(1016, 286, 27, "100"),
    field(1010, 308, 50, 29, ringDepthParam, 3),
    frame(1013, 172, 5, "Ring Mod Depth (%)"),
    trackbar(1020, 6, 130, 127, lfoSpeedParam, "Speed"),
    label(1025, 11, 112, "0.01"),
    label(1025, 112, 112, "50"),
    field(1021, 133, 135, 37, lfoSpeedParam, 5),
    frame(1023, 4, 90, "LFO Speed (Hz)"),
    trackbar(1019, 179, 130, 130, lfoDepthParam, "Depth"),
    label(1027, 187, 112, "0"),
    label(1027, 286, 112, "100"),
    field(1022, 308, 135, 29, lfoDepthParam, 3),
    frame(1024, 172, 90, "LFO Depth (%)"),
    {.kind = ControlKind::checkBox, .text = "Bypass", .style = ControlStyle::tabStop, .id = bypassBoxId, .x = 175,
     .y = 175, .width = 65, .height = 24, .param = &ringBypassParam},
    {.kind = ControlKind::button, .text = "Close", .style = ControlStyle::tabStop, .id = closeButtonId, .x = 260,
     .y = 175, .width = 80, .height = 24},
};
}  // namespace

// The rows have internal linkage; code elsewhere reaches them through this name.
const ControlTable effectControls = controls;

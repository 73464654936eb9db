// The tremolo/autopan's setup window as data: titles, size, logo and its
// controls, two radio sets, two trackbars with their fields, the bypass box
// and Close.
#include "controltable.h"
#include "tremolo_params.h"
#include "windowlook.h"

// The logo's top at 168 clears the lower frames, which end at 85 + 77 = 162.
const SetupWindowLook effectWindowLook = {
    .trackTitle = "Lumbaron32 1.6 - Track ",
    .outputTitle = "Lumbaron32 1.6 - Output Track ",
    .width = 350,
    .height = 228,
    .logoX = 4,
    .logoY = 168,
};

namespace {
// Each radio button is a group of its own; the window keeps a set exclusive.
constexpr ControlRow radio(int id, int y, const ParamRow& param, const char* choice)
{
    // The caption comes from the parameter's own label for this choice, so button text and stored
    // choice cannot drift apart. The row keeps the parameter's address, so what is passed must
    // outlive the table.
    return {.kind = ControlKind::radio, .text = paramChoiceLabel(param, choice), .style = ControlStyle::groupStart | ControlStyle::tabStop,
            .id = id, .x = 10, .y = y, .width = 105, .height = 20, .param = &param, .choice = choice};
}
constexpr ControlRow trackbar(int id, int y, const ParamRow& param, const char* text)
{
    return {.kind = ControlKind::trackbar, .text = text, .style = ControlStyle::tabStop, .id = id, .x = 150,
            .y = y, .width = 155, .height = 30, .param = &param, .tickEveryTenth = true};
}
// The fixed x and width end a field at 304 + 35 = 339, one unit inside the right-hand frames,
// which end at 145 + 195 = 340.
constexpr ControlRow field(int id, int y, const ParamRow& param, int textLimit)
{
    return {.kind = ControlKind::field, .text = "", .style = ControlStyle::tabStop, .id = id, .x = 304, .y = y,
            .width = 35, .height = 20, .param = &param, .textLimit = textLimit};
}
// An id does not single out a label: 1014 and 1016 each serve both ends of a scale.
constexpr ControlRow label(int id, int x, int y, const char* text)
{
    return {.kind = ControlKind::label, .text = text, .id = id, .x = x, .y = y, .width = 30, .height = 20};
}
// The fixed height of 77 leaves a gap of 3 between stacked frames: one at y 5 ends at 82, and the
// next starts at 85.
constexpr ControlRow frame(int id, int x, int y, int width, const char* text)
{
    return {.kind = ControlKind::groupBox, .text = text, .id = id, .x = x, .y = y, .width = width, .height = 77};
}

// Controls of one parameter are tied together by pointing at the same parameter row: the radios of
// a set differ only in their choice, and a trackbar shares its row with the field beside it. A new
// control for a parameter must name that same row.
const ControlRow controls[] = {
    radio(1000, 20, modFunctionParam, "sine"),
    radio(1001, 40, modFunctionParam, "triangle"),
    radio(1002, 60, modFunctionParam, "square"),
    frame(1008, 4, 5, 137, "Modulation Function"),
    radio(1005, 105, modModeParam, "tremolo"),
    radio(1006, 130, modModeParam, "autopan"),
    frame(1011, 4, 85, 137, "Modulation Mode"),
    trackbar(1004, 45, modSpeedParam, "Speed"),
    label(1014, 153, 27, "0.01"),
    label(1014, 285, 27, "20"),
    field(1009, 50, modSpeedParam, 5),
    frame(1012, 145, 5, 195, "Modulation Speed (Hz)"),
    trackbar(1003, 125, modDepthParam, "Depth"),
    label(1016, 159, 107, "0"),
    label(1016, 281, 107, "100"),
    field(1010, 130, modDepthParam, 3),
    frame(1013, 145, 85, 195, "Modulation Depth/Width (%)"),
    {.kind = ControlKind::checkBox, .text = "Bypass", .style = ControlStyle::tabStop, .id = bypassBoxId, .x = 175,
     .y = 170, .width = 65, .height = 24, .param = &tremoloBypassParam},
    {.kind = ControlKind::button, .text = "Close", .style = ControlStyle::tabStop, .id = closeButtonId, .x = 260,
     .y = 170, .width = 80, .height = 24},
};
}  // namespace

const ControlTable effectControls = controls;

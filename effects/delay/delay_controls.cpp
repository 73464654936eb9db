// The delay/filter/gate setup window as data: titles, size, logo and its 46
// controls laid out on the window's grid, and which controls a setting leaves
// without effect.
#include "controltable.h"
#include "delay_params.h"
#include "windowlook.h"

// The logo shows the scale of the grid: 6 units across come to 9 pixels and 171 down to 277, so a
// unit is about 1.5 pixels wide and 1.62 high. A new size here does not move the controls, which
// carry their own rectangles.
const SetupWindowLook effectWindowLook = {
    .trackTitle = "Hesmora32 1.3 - Track ",
    .outputTitle = "Hesmora32 1.3 - Output Track ",
    .width = layoutOuterWidth(325),   // 493
    .height = layoutOuterHeight(194), // 340
    .logoX = layoutPixelsAcross(6),   // 9
    .logoY = layoutPixelsDown(171),   // 277
};

namespace {

// Each is used twice, as the field's own identifier and as the buddy of its up-down control, and
// the two have to agree.
constexpr int attackFieldId = 1045, releaseFieldId = 1046;

// Without a delay the dry level and the feedback do nothing, without a filter
// its frequency, with the trigger off its times.
constexpr const ParamRow* byDelay = &delayTimeParam;
// The radio buttons that set this parameter name no enabler themselves, so the filter can be
// turned on again from off.
constexpr const ParamRow* byFilter = &eqTypeParam;
// Governs the attack and release fields and their up-downs, but not the threshold's own trackbar
// and field, which are what turns the trigger on.
constexpr const ParamRow* byTrigger = &gateThresholdParam;

// +6, 0, -1, -6, -12, -24, -36, -48, -60, -72 and -84 dB, the top being +12.
constexpr int levelTicks[] = {6, 12, 13, 18, 24, 36, 48, 60, 72, 84, 96};

// `at` is left, top, width and height in layout units: the delay time frame {5, 5, 120, 50} ends
// at 125 across, just before the feedback frame at 126.
constexpr ControlRow trackbar(int id, const char* text, LayoutRect at, const ParamRow& param,
                              const ParamRow* enabledBy = nullptr)
{
    // The row keeps the addresses of the parameter and its enabler, so both must outlive the
    // table: pass objects of static storage, not temporaries.
    return atLayout({.kind = ControlKind::trackbar, .text = text, .style = ControlStyle::tabStop, .id = id,
                     .param = &param, .tickEveryTenth = true, .enabledBy = enabledBy},
                    at);
}
// Top +12 dB, bottom (position 112) the level 0.
constexpr ControlRow levelTrackbar(int id, const char* text, LayoutRect at, const ParamRow& param,
                                   const ParamRow* enabledBy = nullptr)
{
    // Tick positions count down from +12 dB, one per dB: 12 is 0 dB, 24 is -12 and 96 is -84. They
    // are unevenly spaced, so a list takes the place of a tick at every tenth.
    return atLayout({.kind = ControlKind::trackbar, .text = text, .style = ControlStyle::vertical | ControlStyle::tabStop,
                     .id = id, .param = &param, .inverted = true, .ticks = levelTicks, .enabledBy = enabledBy},
                    at);
}
constexpr ControlRow upDown(int id, const char* text, LayoutRect at, const ParamRow& param, int buddy)
{
    // An up-down and its buddy field bind the same parameter. The dependence on the trigger is
    // fixed here, so an up-down for a parameter outside the gate would need its enabler passed in.
    return atLayout({.kind = ControlKind::upDown, .text = text, .style = ControlStyle::tabStop, .id = id,
                     .param = &param, .buddy = buddy, .enabledBy = byTrigger},
                    at);
}
// The text limit has to hold the longest value: 4 characters for 2500 ms, 3 for 125 %, 5 for 20000
// Hz. A smaller one would keep the top of the range from being typed.
constexpr ControlRow field(int id, LayoutRect at, const ParamRow& param, int textLimit,
                           const ParamRow* enabledBy = nullptr)
{
    return atLayout({.kind = ControlKind::field, .text = "", .id = id, .param = &param, .textLimit = textLimit,
                     .enabledBy = enabledBy},
                    at);
}
constexpr ControlRow label(int id, const char* text, LayoutRect at, ControlStyle align = ControlStyle::none)
{
    return atLayout({.kind = ControlKind::label, .text = text, .style = align, .id = id}, at);
}
constexpr ControlRow frame(int id, const char* text, LayoutRect at)
{
    return atLayout({.kind = ControlKind::groupBox, .text = text, .id = id}, at);
}
// Each button is a group of its own; the window keeps the set exclusive.
constexpr ControlRow filterRadio(int id, LayoutRect at, const char* choice)
{
    // The caption is looked up from the parameter by the choice's name, so `choice` must be one
    // that eqTypeParam knows; the same string ties the button to its value.
    return atLayout({.kind = ControlKind::radio, .text = paramChoiceLabel(eqTypeParam, choice), .style = ControlStyle::groupStart | ControlStyle::tabStop,
                     .id = id, .param = &eqTypeParam, .choice = choice},
                    at);
}

// Creation order; the frames come after what they frame. Labels 1014 and
// 1016 share their identifiers in pairs.
const ControlRow controls[] = {
    trackbar(1004, "DelayTime", {9, 33, 90, 19}, delayTimeParam),
    label(1014, "0", {13, 20, 9, 9}),
    label(1014, "2500", {85, 20, 19, 9}),
    field(1009, {100, 33, 23, 12}, delayTimeParam, 4),
    frame(1012, "Delay Time (ms)", {5, 5, 120, 50}),
    trackbar(1003, "DelayFeed", {129, 33, 92, 19}, feedbackParam, byDelay),
    label(1016, "0", {132, 21, 9, 9}),
    label(1016, "125", {207, 21, 14, 9}),
    field(1010, {222, 33, 21, 12}, feedbackParam, 3, byDelay),
    frame(1013, "Feedback (%)", {126, 5, 120, 50}),
    atLayout({.kind = ControlKind::checkBox, .text = "Bypass", .style = ControlStyle::tabStop, .id = bypassBoxId,
              .param = &delayBypassParam},
             {165, 173, 52, 16}),
    atLayout({.kind = ControlKind::button, .text = "Close", .style = ControlStyle::tabStop, .id = closeButtonId},
             {268, 173, 52, 16}),
    levelTrackbar(1021, "Dry", {264, 33, 25, 105}, dryLevelParam, byDelay),
    label(1023, "Dry", {270, 21, 15, 10}),
    label(1024, "+12", {247, 36, 16, 10}, ControlStyle::alignRight),
    label(1025, "-Inf", {247, 126, 16, 10}, ControlStyle::alignRight),
    label(1026, "  0", {247, 45, 16, 10}, ControlStyle::alignRight),
    label(1027, "-12", {247, 55, 16, 10}, ControlStyle::alignRight),
    label(1019, "-36", {247, 74, 16, 10}, ControlStyle::alignRight),
    label(1020, "-72", {247, 103, 16, 10}, ControlStyle::alignRight),
    field(1029, {267, 144, 18, 12}, dryLevelParam, 3, byDelay),
    levelTrackbar(1022, "Wet", {289, 33, 25, 105}, wetLevelParam),
    label(1028, "Wet", {291, 21, 18, 10}),
    field(1030, {291, 144, 18, 12}, wetLevelParam, 3),
    frame(1031, "Volume (dB)", {246, 5, 74, 156.5}),
    trackbar(1032, "Frequency", {9, 87, 89, 19}, eqFreqParam, byFilter),
    label(1039, "20", {15, 72, 9, 9}),
    label(1040, "20000", {78, 72, 24, 9}),
    field(1033, {97, 87, 28, 12}, eqFreqParam, 5, byFilter),
    filterRadio(1036, {129, 69, 39, 11}, "off"),
    filterRadio(1037, {129, 81, 94, 11}, "lowpass"),
    filterRadio(1038, {129, 95, 94, 11}, "highpass"),
    trackbar(1049, "Threshold", {9, 141, 89, 19}, gateThresholdParam),
    label(1051, "-Inf", {9, 129, 16, 10}),
    label(1052, "0", {89, 129, 9, 10}),
    field(1050, {97, 141, 28, 12}, gateThresholdParam, 5),
    upDown(1043, "Attack", {132, 123, 6, 12}, gateAttackParam, attackFieldId),
    label(1047, "Attack (1-500)", {168, 126, 51, 9}),
    field(attackFieldId, {143, 123, 24, 12}, gateAttackParam, 3, byTrigger),
    upDown(1044, "Release", {132, 141, 6, 12}, gateReleaseParam, releaseFieldId),
    label(1048, "Release (1-5000)", {168, 144, 72, 9}),
    field(releaseFieldId, {143, 141, 24, 12}, gateReleaseParam, 4, byTrigger),
    frame(1034, "Feedback EQ Freq (Hz)", {6, 57, 120, 51}),
    frame(1035, "Feedback EQ Type", {126, 57, 120, 51}),
    frame(1041, "Trigger Threshold (dB)", {6, 111, 120, 51}),
    frame(1042, "Trigger Parameters (ms)", {126, 111, 120, 51}),
};

}  // namespace

// The array has internal linkage, so other files reach the controls through this name. Defined
// after the array, it is also initialised after it.
const ControlTable effectControls = controls;


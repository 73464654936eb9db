// Settings of the delay to start from.
#include "delay_params.h"

namespace {
// Values are written as the user sees them, not as stored: feedback=75 is stored as 750,
// dryLevel=-3 as 97, gateThreshold=-24 as 760. Some rows leave parameters out: "noise-gate" names
// neither feedback nor dryLevel, which the routine does not use without a delay time.
constexpr ParamPreset rows[] = {
    {.name = "slapback",
     .settings = "delayTime=110 feedback=10 eqType=off gateThreshold=off dryLevel=0 wetLevel=-4"},
    {.name = "dark-repeats",
     .settings = "delayTime=450 feedback=75 eqType=lowpass eqFreq=1500 gateThreshold=off dryLevel=0 wetLevel=-3"},
    {.name = "thin-echo",
     .settings = "delayTime=330 feedback=55 eqType=highpass eqFreq=1200 gateThreshold=off dryLevel=0 wetLevel=-5"},
    {.name = "gated-echo",
     .settings = "delayTime=300 feedback=40 eqType=off gateThreshold=-24 gateAttack=2 gateRelease=80 dryLevel=0 "
                 "wetLevel=-2"},
    {.name = "long-wash",
     .settings = "delayTime=2000 feedback=90 eqType=lowpass eqFreq=3000 gateThreshold=off dryLevel=-3 wetLevel=-6"},
    // No delay time: the gate alone, at the wet level.
    {.name = "noise-gate",
     .settings = "delayTime=0 eqType=off gateThreshold=-45 gateAttack=1 gateRelease=150 wetLevel=0"},
};
}  // namespace

// The count follows the array, so a new preset needs only its row.
const ParamPresets delayPresets = {rows, sizeof rows / sizeof rows[0]};

// The seven messages a plug-in shares with the host by name, registered by
// both sides (RegisterWindowMessage) and sent as WM_COMMAND to the host
// window. The libraries send them; fxrack and the tests, as the host, know
// them by the same names.
#pragma once

// In registration order; the identifiers are indexed by these.
enum HostMessage {
    msgGetData,         // never sent
    msgReCueMT,
    msgSetMTSamplePos,  // never sent
    msgSetMTFramePos,   // never sent
    msgToggleMTPlay,
    msgToggleAccel,
    msgSetEDLModify,
    hostMessageCount
};

inline constexpr const char* hostMessageNames[hostMessageCount] = {
    "OrlGetData",      "OrlReCueMT",     "OrlSetMTSamplePos", "OrlSetMTFramePos",
    "OrlToggleMTPlay", "OrlToggleAccel", "OrlSetEDLModify",
};

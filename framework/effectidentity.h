// What names an effect wherever it is listed: the name the host shows, and
// its identity as an LV2 plug-in. Each effect's <name>_identity.h holds its
// own, read by its hooks, its LV2 build (lv2/CMakeLists.txt takes the
// bundle's name from that file), the page and fxrack's plots.
#pragma once

struct EffectIdentity {
    const char* displayName = "";  // FXInit's effect name, which the host lists the effect under
    const char* lv2Uri = "";
    const char* lv2Bundle = "";    // the bundle's folder without ".lv2", and its .so's name
    const char* lv2Class = "";     // lv2:DelayPlugin, ...
    const char* description = "";  // one line, for a host's plug-in browser
};

// What the LV2 build of one effect adds to the effect's own code: its URI
// and plug-in class, and for the saturation effect its meter outputs; and
// the port layout that the description and the plug-in share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "effectparams.h"

struct Lv2Effect {
    const char* uri;
    const char* bundle;        // folder name without ".lv2", and the .so's name
    const char* pluginClass;   // lv2:DelayPlugin, ...
    int meterCount = 0;        // output control ports after the parameters
    const char* const* meterSymbols = nullptr;
    const char* const* meterNames = nullptr;
    // The levels to show after a run of the instance that ended before `position`.
    void (*readMeters)(const void* instance, uint32_t position, float* levels) = nullptr;
};
extern const Lv2Effect lv2Effect;

// Ports: the four audio ports, the transport, one control port per row of
// the parameter table in its order, then the meters.
inline constexpr uint32_t lv2AudioPorts = 4;  // in left, in right, out left, out right
inline constexpr uint32_t lv2TransportPort = lv2AudioPorts;
inline constexpr uint32_t lv2ParamPort(int row) { return lv2TransportPort + 1 + static_cast<uint32_t>(row); }
inline uint32_t lv2MeterPort(const ParamTable& table, int meter) { return lv2ParamPort(table.rowCount + meter); }

// The row every effect has as `bypass` is the port `enabled` with the
// opposite sense, so that hosts link their own bypass to it.
inline bool lv2IsEnabledRow(const ParamRow& row) { return std::strcmp(row.name, "bypass") == 0; }
inline constexpr const char* lv2EnabledSymbol = "enabled";

// A stored value as the descriptions write it for a port: its typed value as
// a decimal, which a host reads into a float port that stores it again.
inline void lv2ValueText(const NumberField& field, int stored, char* text, size_t size)
{
    std::snprintf(text, size, "%.10g", fieldTypedValue(field, stored));
}

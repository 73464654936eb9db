// What the LV2 build of one effect adds to the effect's own code (whose
// identity file names it): how settings may change while it plays, and for
// the saturation effect its meter outputs; and the port layout that the
// description and the plug-in share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "effectparams.h"

struct Lv2Effect {
    // Whether a change of setting may fade between two renders of the same
    // input: true where rendering twice leaves the instance as rendering once.
    bool fadesSettings = false;
    // Rows whose changes the effect carries on continuously itself (its
    // oscillators keep their phase), null-terminated: never faded, both
    // renders of a fade take their latest values.
    const char* const* continuousRows = nullptr;
    int meterCount = 0;        // output control ports after the parameters
    const char* const* meterSymbols = nullptr;
    const char* const* meterNames = nullptr;
    // The levels to show after a run of the instance that ended before `position`.
    void (*readMeters)(const void* instance, uint32_t position, float* levels) = nullptr;
};
extern const Lv2Effect lv2Effect;

// The row every effect has as `bypass` is the port `enabled` with the
// opposite sense, so that hosts link their own bypass to it.
inline bool lv2IsEnabledRow(const ParamRow& row) { return std::strcmp(row.name, "bypass") == 0; }
inline constexpr const char* lv2EnabledSymbol = "enabled";

// Ports: the four audio ports, the transport, one control port per row of
// the parameter table in its order but with `enabled` last (hosts that take
// controls by position, as ecasound does, can leave it out at the end), then
// the meters. Symbols, not indices, are what saved sessions keep.
inline constexpr uint32_t lv2AudioPorts = 4;  // in left, in right, out left, out right
inline constexpr uint32_t lv2TransportPort = lv2AudioPorts;
inline constexpr uint32_t lv2FirstControlPort = lv2TransportPort + 1;

inline int lv2EnabledRow(const ParamTable& table)
{
    for (int r = 0; r < table.rowCount; ++r)
        if (lv2IsEnabledRow(table.rows[r]))
            return r;
    return -1;
}
inline uint32_t lv2ParamPort(const ParamTable& table, int row)
{
    const int enabled = lv2EnabledRow(table);
    const int place = row == enabled ? table.rowCount - 1 : (enabled >= 0 && row > enabled ? row - 1 : row);
    return lv2FirstControlPort + static_cast<uint32_t>(place);
}
// The row of a control input port, or -1 for any other port.
inline int lv2RowOfPort(const ParamTable& table, uint32_t port)
{
    if (port < lv2FirstControlPort || port - lv2FirstControlPort >= static_cast<uint32_t>(table.rowCount))
        return -1;
    const int place = static_cast<int>(port - lv2FirstControlPort), enabled = lv2EnabledRow(table);
    if (enabled < 0)
        return place;
    return place == table.rowCount - 1 ? enabled : (place >= enabled ? place + 1 : place);
}
inline uint32_t lv2MeterPort(const ParamTable& table, int meter)
{
    return lv2FirstControlPort + static_cast<uint32_t>(table.rowCount + meter);
}

// A stored value as the descriptions write it for a port: its typed value as
// a decimal, which a host reads into a float port that stores it again.
inline void lv2ValueText(const NumberField& field, int stored, char* text, size_t size)
{
    std::snprintf(text, size, "%.10g", fieldTypedValue(field, stored));
}

// A port's value as the stored value the plug-in keeps, and a stored value as
// the port's: the UI writes and reads the ports by the plug-in's own rule.
inline int lv2StoredFromPort(const ParamRow& row, float value)
{
    return lv2IsEnabledRow(row) ? (value > 0 ? 0 : 1) : fieldValueFromFloat(row.number, value);
}
inline float lv2PortFromStored(const ParamRow& row, int stored)
{
    return lv2IsEnabledRow(row) ? (stored == 0 ? 1.0f : 0.0f) : static_cast<float>(fieldTypedValue(row.number, stored));
}

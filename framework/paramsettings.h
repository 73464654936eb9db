// Parameter values as people write them down: NAME=VALUE settings in the
// setup window's units, as --set takes them. A preset is such a list under a
// name; a settings file is one slot's list, kept in a text file; a stored
// record is printed as one. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effectparams.h"

// The table's preset of this name (exactly), or null.
const ParamPreset* paramPresetNamed(const ParamTable& table, const std::string& name);
// "slapback, dark-repeats, ..." for a message; "none" without presets.
std::string paramPresetNames(const ParamTable& table);
// A preset's name as words for a menu: "dark-repeats" is "Dark repeats".
std::string presetLabel(const ParamPreset& preset);
// A preset's NAME=VALUE settings, in its order.
std::vector<std::string> presetSettings(const ParamPreset& preset);

// Whether a --params file holds settings text rather than a parameter block,
// by its content: a block's tag is NUL-terminated within its first bytes,
// text holds no NUL at all.
bool isSettingsText(const std::vector<uint8_t>& bytes);

// Reads settings text: NAME=VALUE settings separated by spaces or line
// breaks, each one optionally after "--set", "#" to the end of a line a
// comment. Every name must be one of the table's and given once, every value
// one that --set takes. False with "line N: reason" on the first fault.
bool readSettingsText(const ParamTable& table, const std::string& text, std::vector<std::string>* settings,
                      std::string* why);

// A stored value as text that --set stores as exactly this value: a choice's
// word, else the window's text, else the shortest number that reads back to
// it (the window's text of hundredths can truncate to the value below). A
// value outside the row's range is shown as the window shows it.
std::string exactValueText(const ParamRow& row, int stored);

// One record of a block in `format` (one of the table's) as NAME=VALUE
// settings, every row in the table's order, in the units the plug-in reads
// them in. `outside` receives the rows whose values lie outside their range.
std::vector<std::string> recordSettings(const ParamTable& table, const BlockFormat& format, const uint8_t* record,
                                        std::vector<const ParamRow*>* outside);

// Settings as one line of --set options: "--set a=1 --set b=2".
std::string setOptionsLine(const std::vector<std::string>& settings);

// What a run applies to its slot, in this order: the settings file's (when
// `fileText` is given; errors name `filePath`), the preset's (when `preset`
// is not empty), then the --set options. False with a one-line reason.
bool gatherSettings(const ParamTable& table, const std::string& filePath, const std::string* fileText,
                    const std::string& preset, const std::vector<std::string>& sets, std::vector<std::string>* all,
                    std::string* why);

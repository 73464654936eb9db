#include "paramsettings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "paramtext.h"

namespace {

// The stored value --set makes of `text`, or false.
bool storesAs(const ParamRow& row, const std::string& text, int stored)
{
    // Runs the same parser as --set, so a candidate counts only if it really reads back to the
    // value; the reason for a refusal is thrown away.
    int value = 0;
    char why[256];
    return parseParamValue(row, text.c_str(), &value, why, sizeof why) && value == stored;
}

std::string decimalText(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // A small negative such as -0.3 prints as "-0" with no decimals.
    if (std::strcmp(text, "-0") == 0)
        return "0";
    return text;
}

}  // namespace

const ParamPreset* paramPresetNamed(const ParamTable& table, const std::string& name)
{
    // A table may have no presets at all, so the pointer is tested in the loop condition.
    for (int i = 0; table.presets && i < table.presets->count; ++i)
        if (name == table.presets->rows[i].name)
            return &table.presets->rows[i];
    return nullptr;
}

std::string paramPresetNames(const ParamTable& table)
{
    std::string names;
    for (int i = 0; table.presets && i < table.presets->count; ++i)
        names += std::string(i ? ", " : "") + table.presets->rows[i].name;
    return names.empty() ? "none" : names;
}

std::vector<std::string> presetSettings(const ParamPreset& preset)
{
    std::vector<std::string> settings;
    std::istringstream words(preset.settings);
    for (std::string word; words >> word;)
        settings.push_back(word);
    return settings;
}

bool isSettingsText(const std::vector<uint8_t>& bytes)
{
    return std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
}

bool readSettingsText(const ParamTable& table, const std::string& text, std::vector<std::string>* settings,
                      std::string* why)
{
    settings->clear();
    // Indexed by row; holds the line that set the row. Lines count from 1, so 0 means not given
    // yet.
    std::vector<int> lineOfRow(table.rowCount, 0);
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        // Starts afresh on each line, so "--set" and its setting must share a line. A second
        // "--set" in a row is not skipped: it is taken as a setting and refused for having no '='.
        bool afterSet = false;
        for (std::string word; words >> word;) {
            if (word == "--set" && !afterSet) {
                afterSet = true;
                continue;
            }
            afterSet = false;
            const size_t eq = word.find('=');
            const ParamRow* row = eq == std::string::npos ? nullptr : paramRowNamed(table, word.substr(0, eq).c_str());
            if (!row) {
                *why = where + word + ": " + (eq == std::string::npos ? "expected NAME=VALUE" : "unknown parameter") +
                       "; names: " + paramNames(table);
                return false;
            }
            const int index = int(row - table.rows);
            if (lineOfRow[index] != 0) {
                *why = where + row->name + " is given twice (also on line " + std::to_string(lineOfRow[index]) +
                       "); a settings file holds one slot";
                return false;
            }
            int stored = 0;
            char reason[256];
            if (!parseParamValue(*row, word.c_str() + eq + 1, &stored, reason, sizeof reason)) {
                const char* text = std::strncmp(reason, "--set ", 6) == 0 ? reason + 6 : reason;
                *why = where + text;
                return false;
            }
            lineOfRow[index] = number;
            // The text is kept, not the number just parsed, so file settings have the same form as
            // those from presets and options.
            settings->push_back(word);
        }
        if (afterSet) {
            *why = where + "--set without NAME=VALUE";
            return false;
        }
    }
    return true;
}

std::string exactValueText(const ParamRow& row, int stored)
{
    // Choice names win here even in a row with a zero text, unlike in paramValueText, since the
    // parser tries them first.
    for (int i = 0; i < row.choiceCount; ++i)
        if (row.choices[i].stored == stored)
            return row.choices[i].name;
    const std::string shown = paramValueText(row, stored);
    // A value outside the range has no number the parser would take, so no search is made for it.
    if (stored < row.number.minimum || stored > row.number.maximum || storesAs(row, shown, stored))
        return shown;
    const NumberField& n = row.number;
    // Undoes offset and factor, then tries more and more decimals, each time also one step up and
    // down. With factor 100, offset 0 and two decimals, 29 shows as "0.29", but 0.29 × 100 falls
    // just under 29 and truncates to 28. The search fails up to two decimals, and at three "0.290"
    // fails too while "0.291" gives 29.1, stored as 29.
    const double typed = stored / n.inputFactor - n.inputOffset;
    for (int decimals = 0; decimals <= 9; ++decimals) {
        const double step = std::pow(10.0, -decimals);
        for (const double candidate : {typed, typed + step, typed - step}) {
            const std::string text = decimalText(candidate, decimals);
            if (storesAs(row, text, stored))
                return text;
        }
    }
    return shown;
}

std::vector<std::string> recordSettings(const ParamTable& table, const BlockFormat& format, const uint8_t* record,
                                        std::vector<const ParamRow*>* outside)
{
    // The table reads a record into its slot arrays (older formats convert
    // there); slot 0's values are lent for it and given back.
    std::vector<int> kept(table.rowCount);
    for (int i = 0; i < table.rowCount; ++i)
        kept[i] = paramValue(table.rows[i], 0);
    // Defaults go in first, so a row that the record's format leaves unset shows its default and
    // not the live value of slot 0. Until the loop below has restored every row, slot 0 holds the
    // record's values and must not be used elsewhere.
    paramsSetDefaults(table, 0);
    paramsReadRecord(table, format, 0, record);
    std::vector<std::string> settings;
    for (int i = 0; i < table.rowCount; ++i) {
        const ParamRow& row = table.rows[i];
        const int value = paramValue(row, 0);
        settings.push_back(std::string(row.name) + "=" + exactValueText(row, value));
        if (outside && (value < row.number.minimum || value > row.number.maximum))
            outside->push_back(&row);
        // Restored only after the row's value has been read into `value`.
        paramStore(row, 0, kept[i]);
    }
    return settings;
}

std::string setOptionsLine(const std::vector<std::string>& settings)
{
    std::string line;
    for (const std::string& s : settings)
        line += (line.empty() ? "--set " : " --set ") + s;
    return line;
}

bool gatherSettings(const ParamTable& table, const std::string& filePath, const std::string* fileText,
                    const std::string& preset, const std::vector<std::string>& sets, std::vector<std::string>* all,
                    std::string* why)
{
    all->clear();
    // On failure `all` may already hold the settings before the faulty line, so it is meaningful
    // only when true is returned.
    if (fileText && !readSettingsText(table, *fileText, all, why)) {
        *why = filePath + ": " + *why;
        return false;
    }
    if (!preset.empty()) {
        const ParamPreset* found = paramPresetNamed(table, preset);
        if (!found) {
            *why = "--preset " + preset + ": no such preset of \"" + currentFormat(table).tag +
                   "\"; presets: " + paramPresetNames(table);
            return false;
        }
        const std::vector<std::string> named = presetSettings(*found);
        all->insert(all->end(), named.begin(), named.end());
    }
    // Names may repeat between the three sources; the duplicate check covers the file alone. A
    // file's a=1 and an option a=2 are both kept, and the option, applied later, decides.
    all->insert(all->end(), sets.begin(), sets.end());
    return true;
}

std::string presetLabel(const ParamPreset& preset)
{
    std::string label = preset.name;
    for (char& c : label)
        if (c == '-')
            c = ' ';
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z')
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

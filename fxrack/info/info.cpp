// fxrack info: what a library exports, its effect and its parameters.
#include "info/info.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hostlib.h"
#include "core/options.h"
#include "core/report.h"
#include "paramsettings.h"
#include "paramtext.h"
#include "suitetables.h"

namespace fxrack {

namespace {

// Every --set name of a table: unit, range, default, the words it takes and
// what it is called where a person reads it.
void printParams(const ParamTable& table)
{
    std::printf("parameters (--set NAME=VALUE):\n");
    for (int i = 0; i < table.rowCount; ++i) {
        const ParamRow& row = table.rows[i];
        // The widths are minimums: a longer name or range pushes the rest of its line to the right
        // and is not cut.
        std::printf("  %-14s %-4s %-36s default %-6s %s\n", row.name, row.unit, paramAcceptedText(row).c_str(),
                    paramValueText(row, row.defaultValue).c_str(), row.label);
    }
}

// Every preset of a table, one a line: its name, then its --set options.
void printPresets(const ParamTable& table)
{
    std::printf("presets (--preset NAME):\n");
    // The pointer is tested on each pass before the count is read, so a table without presets
    // prints the heading alone.
    for (int i = 0; table.presets && i < table.presets->count; ++i) {
        const ParamPreset& preset = table.presets->rows[i];
        std::printf("  %-14s %s\n", preset.name, setOptionsLine(presetSettings(preset)).c_str());
    }
}

constexpr OptionRow infoOptions[] = {
    {"--params", nullptr, "also list every --set name with its unit, range, default and the words it takes"},
    {"--presets", nullptr, "also list the named settings, one a line: the name, then its --set options"},
};

}  // namespace

// The extern declaration in info.h gives this const external linkage, without which the command
// table in main.cpp could not use it.
const OptionTable infoOptionTable = optionTable(infoOptions);

// Works in two stages: the export list needs only a loaded module, while the effect's name, tag
// and parameters need a plug-in that can be called.
int runInfo(int argc, char** argv)
{
    bool listParams = false, listPresets = false;
    std::vector<std::string> positional;
    CommandLine line("info", argc, argv, infoOptions);
    while (line.next()) {
        if (line.positional())
            positional.push_back(line.text());
        else if (line.is("--params"))
            listParams = true;
        else if (line.is("--presets"))
            listPresets = true;
    }
    if (!line.expect(positional, {"PLUGIN.dll"}))
        return fail(line.error());
    const std::string path = positional[0];
    Plugin plugin;
    std::string why;
    // A failed load can still leave a module behind. Its exports are then listed, and the reason
    // in why is reported only after the list.
    const bool complete = plugin.load(path, &why);
    if (!plugin.module)
        return fail(why);

    const std::vector<ExportEntry> exports = moduleExports(plugin.module);
    std::printf("%s\n", path.c_str());
    std::printf("exports:\n");
    for (const FXExportName& expected : fxExportNames) {
        // -1 stands for a name not found. An export found under another ordinal than expected is
        // shown with both numbers.
        int ordinal = -1;
        for (const ExportEntry& e : exports)
            if (e.name == expected.name)
                ordinal = e.ordinal;
        if (ordinal < 0)
            std::printf("  %-18s MISSING\n", expected.name);
        else if (ordinal != expected.ordinal)
            std::printf("  %-18s @%-4d (expected @%d)\n", expected.name, ordinal, expected.ordinal);
        else
            std::printf("  %-18s @%d\n", expected.name, ordinal);
    }
    // The second pass goes the other way, from the library's exports to the expected names, to
    // find those the first pass could not show.
    for (const ExportEntry& e : exports) {
        bool known = false;
        for (const FXExportName& expected : fxExportNames)
            known = known || e.name == expected.name;
        if (!known)
            std::printf("  %-18s @%-4d (not a plug-in export)\n", e.name.c_str(), e.ordinal);
    }
    // From here on the plug-in's functions are called, so an incomplete library has to stop at
    // this point.
    if (!complete)
        return fail(why);

    FXHostInfo info = defaultHostInfo(44100);
    const char* name = plugin.fx.FXInit(&info);
    // The name may be null, which printf must not be given for %s.
    std::printf("effect name: \"%s\"\n", name ? name : "(none)");
    // One slot is reserved first, so that the block sent next has a slot in use and the length
    // printed is that for one slot.
    plugin.fx.FXGetNextParams();
    std::vector<uint8_t> block(blockBufferSize);
    const uint32_t length = plugin.fx.FXSendParams(block.data());
    const ParamTable* table = paramTableFor(blockTag(block).c_str());
    std::printf("block tag: \"%s\" (%u bytes for one slot)%s\n", blockTag(block).c_str(), length,
                table ? "" : ", no fxrack parameter names");
    // Without a table both options print nothing more; the tag line has already said that there
    // are no names.
    if (listParams && table)
        printParams(*table);
    if (listPresets && table)
        printPresets(*table);
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXShutDown();
    return 0;
}

}  // namespace fxrack

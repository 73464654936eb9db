// Writes an effect's LV2 description, manifest.ttl, <bundle>.ttl and
// presets.ttl, from its parameter table: one control port per row with the
// row's name, unit, label, unit, range and default in the setup window's units; radio sets as
// enumerations, the bypass as the `enabled` toggle. Run at build time.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effecthooks.h"
#include "effectidentity.h"
#include "effectparams.h"
#include "lv2effect.h"
#include "numfield_text.h"
#include "paramsettings.h"
#include "paramtext.h"

namespace {

// This dereference runs during static initialization, before main, so effectHooks.identity must
// already be set by constant initialization in the effect linked in.
const EffectIdentity& effect = *effectHooks.identity;

// Matches the whole text, case included: "ms" gives "units:ms", while a unit outside the table
// gives nullptr and writePort then leaves out the units line. The argument must not be null. The
// result points at a string literal, so it outlives the local table.
const char* unitOf(const char* unit)
{
    const struct {
        const char* text;
        const char* lv2;
    } units[] = {{"Hz", "units:hz"}, {"%", "units:pc"}, {"ms", "units:ms"}, {"dB", "units:db"}};
    for (const auto& u : units)
        if (std::strcmp(unit, u.text) == 0)
            return u.lv2;
    return nullptr;
}

// Puts a backslash before each quote and backslash so that the text can stand inside a
// double-quoted Turtle literal: 6" plate becomes 6\" plate. Other characters pass unchanged, so
// the text has to be a single line.
std::string escaped(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out;
}

// Writes one bracketed entry of the plug-in's lv2:port list. The caller opens the list; `last`
// picks the full stop that ends the whole plug-in statement instead of the comma before another
// entry.
void writePort(FILE* f, uint32_t index, const ParamRow& row, bool last)
{
    std::fprintf(f, "    [\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index %u ;\n", index);
    // This row leaves early because nothing of its own table entry fits the port: symbol, sense
    // and default are fixed here. Default 1 is what lv2PortFromStored gives for a stored bypass of
    // 0.
    if (lv2IsEnabledRow(row)) {
        // The opposite of the bypass: 1 processes. Hosts link their own bypass to it.
        std::fprintf(f,
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"Enabled\" ;\n"
                     "        lv2:designation lv2:enabled ;\n"
                     "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n"
                     "        lv2:portProperty lv2:toggled ;\n    ]%s\n",
                     lv2EnabledSymbol, last ? " ." : " ,");
        return;
    }
    // Compared by address, not content: only a row that uses the shared offOnChoices array is a
    // toggle. A separate array with the same two choices would be written as an enumeration.
    const bool toggle = row.choices == offOnChoices;
    // One choice alone doesn't make an enumeration. Such a row keeps its continuous range and
    // still gets a scale point for that choice in the loop below.
    const bool enumeration = !toggle && row.choiceCount >= 2;
    const bool integer = row.number.form == FieldForm::integer && row.number.inputFactor == 1;
    // An empty label falls back to the row's name, but a null one must not occur, since it is
    // dereferenced. The symbol is written unescaped, so row names have to be valid LV2 symbols:
    // letters, digits and underscores, with no leading digit.
    std::fprintf(f, "        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n", row.name,
                 escaped(*row.label ? row.label : row.name).c_str());
    char byDefault[32], minimum[32], maximum[32];
    // The three values go through the same conversion as the scale points and presets, so they all
    // share one unit. "%.10g" needs at most 17 characters, which leaves room in these buffers.
    lv2ValueText(row.number, row.defaultValue, byDefault, sizeof byDefault);
    lv2ValueText(row.number, row.number.minimum, minimum, sizeof minimum);
    lv2ValueText(row.number, row.number.maximum, maximum, sizeof maximum);
    std::fprintf(f, "        lv2:default %s ;\n        lv2:minimum %s ;\n        lv2:maximum %s ;\n", byDefault,
                 minimum, maximum);
    // A repeated lv2:portProperty adds a value rather than replacing one, so a row can be both
    // logarithmic and integer.
    if (row.logarithmic)
        std::fprintf(f, "        lv2:portProperty pprops:logarithmic ;\n");
    // The order matters: a toggle whose field is also of integer form gets only lv2:toggled, and
    // an enumeration is marked lv2:integer whatever its field's form.
    if (toggle)
        std::fprintf(f, "        lv2:portProperty lv2:toggled ;\n");
    else if (enumeration)
        std::fprintf(f, "        lv2:portProperty lv2:integer , lv2:enumeration ;\n");
    else if (integer)
        std::fprintf(f, "        lv2:portProperty lv2:integer ;\n");
    if (const char* unit = unitOf(row.unit))
        std::fprintf(f, "        units:unit %s ;\n", unit);
    // Labelled as the window shows each choice: a radio button's text, or the field's ("-Inf").
    for (int c = 0; c < row.choiceCount && !toggle; ++c) {
        const ParamChoice& choice = row.choices[c];
        char value[32], shown[32];
        // rdf:value is the number a host sends to select this choice, so it must be in the port's
        // typed units and not the stored code.
        lv2ValueText(row.number, choice.stored, value, sizeof value);
        fieldText(row.number, choice.stored, shown, sizeof shown);
        std::fprintf(f, "        lv2:scalePoint [ rdfs:label \"%s\" ; rdf:value %s ] ;\n",
                     escaped(choice.label ? choice.label : shown).c_str(), value);
    }
    std::fprintf(f, "    ]%s\n", last ? " ." : " ,");
}

// Replaces any file at the path and reports failure to open, write or close. Binary mode keeps the
// line ends as "\n" on every platform.
bool writeFile(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes the
    // buffer, so a full disk may show up only here.
    return std::fclose(f) == 0 && ok;
}

// The effect's presets (pset:Preset), under the URIs of their names: each
// sets every parameter port but `enabled`, those the preset leaves out at
// their defaults. `manifest` gets the entries that point hosts at
// presets.ttl.
bool writePresets(const std::string& dir, const ParamTable& table, std::string* manifest)
{
    std::string text = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    // A table without presets skips the loop: presets.ttl then holds just its prefixes and the
    // manifest gains no entry.
    for (int p = 0; table.presets && p < table.presets->count; ++p) {
        const ParamPreset& preset = table.presets->rows[p];
        // Both files open a preset with the same text, left at a semicolon so that each can go on
        // with its own property. The preset's name becomes the URI's fragment unescaped, so it
        // must hold only characters valid there.
        const std::string head = "\n<" + std::string(effect.lv2Uri) + "#" + preset.name +
                                 ">\n    a pset:Preset ;\n    lv2:appliesTo <" + effect.lv2Uri +
                                 "> ;\n    rdfs:label \"" + escaped(presetLabel(preset).c_str()) + "\" ;\n";
        *manifest += head + "    rdfs:seeAlso <presets.ttl> .\n";
        std::vector<int> stored(table.rowCount);
        for (int r = 0; r < table.rowCount; ++r)
            stored[r] = table.rows[r].defaultValue;
        // Each setting is name=value. For "ringFreq=440", `eq` is 8, the row is looked up as
        // "ringFreq" and the value is parsed from index 9.
        for (const std::string& setting : presetSettings(preset)) {
            const size_t eq = setting.find('=');
            const ParamRow* row = paramRowNamed(table, setting.substr(0, eq).c_str());
            char why[256] = "unknown parameter";
            // The row's offset from the start of the table is its index in `stored`. With no such
            // row the parse is skipped, and `why` keeps its initial text for the message.
            if (!row || !parseParamValue(*row, setting.c_str() + eq + 1, &stored[row - table.rows], why, sizeof why)) {
                std::fprintf(stderr, "lv2_ttl: preset %s: %s: %s\n", preset.name, setting.c_str(), why);
                return false;
            }
        }
        text += head + "    lv2:port";
        // Changes to a comma after the first port written. A skipped `enabled` row leaves it
        // alone, so the list has no stray comma wherever that row lies in the table.
        const char* separator = "\n";
        for (int r = 0; r < table.rowCount; ++r) {
            if (lv2IsEnabledRow(table.rows[r]))
                continue;
            // A decimal literal: the ports are floats, and hosts take the value as its type says.
            char value[48], port[192];
            lv2ValueText(table.rows[r].number, stored[r], value, sizeof value);
            // "440" becomes 440.0, while "0.5" and "1e+10" already read as non-integers and stay
            // as they are.
            std::snprintf(port, sizeof port, "%s        [ lv2:symbol \"%s\" ; pset:value %s%s ]", separator,
                          table.rows[r].name, value, std::strpbrk(value, ".e") ? "" : ".0");
            text += port;
            separator = " ,\n";
        }
        text += " .\n";
    }
    // Reached only when every preset parsed, so a bad setting leaves an existing presets.ttl
    // untouched.
    return writeFile(dir + "/presets.ttl", text);
}

}  // namespace

// Exits with 2 for wrong arguments, 1 for a preset or file that fails and 0 when all three files
// are written. The bundle directory must already exist, since fopen doesn't create it.
int main(int argc, char** argv)
{
    const bool hasUi = argc == 3 && std::strcmp(argv[2], "--ui") == 0;
    if (argc != 2 && !hasUi) {
        std::fprintf(stderr, "usage: lv2_ttl BUNDLE_DIR [--ui]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string name = effect.lv2Bundle;
    // Used in the manifest and again in the plug-in's ui:ui property; the two must agree for a
    // host to find the window.
    const std::string uiUri = std::string(effect.lv2Uri) + "#ui";
    // In the manifest too, where hosts compare two copies without loading either.
    const std::string version = "    lv2:minorVersion " + std::to_string(FXSUITE_VERSION_MINOR) +
                                " ;\n    lv2:microVersion " + std::to_string(FXSUITE_VERSION_MICRO) + " ;\n";
    std::string manifest =
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        "<" + std::string(effect.lv2Uri) + ">\n    a lv2:Plugin ;\n    lv2:binary <" + name + ".so> ;\n" +
        version + "    rdfs:seeAlso <" + name + ".ttl> .\n";
    // The setup window (ui_x11.cpp).
    if (hasUi)
        manifest += "\n<" + uiUri + ">\n    a ui:X11UI ;\n    ui:binary <" + name +
                    "-ui.so> ;\n    lv2:requiredFeature ui:idleInterface ;\n"
                    "    lv2:optionalFeature ui:parent , ui:resize ;\n"
                    "    lv2:extensionData ui:idleInterface .\n";
    // Has to come before the manifest is written, because it appends the preset entries to it. A
    // false result may also mean a bad setting, which has then been reported already.
    if (!writePresets(dir, *effectHooks.params, &manifest)) {
        std::fprintf(stderr, "lv2_ttl: cannot write %s/presets.ttl\n", dir.c_str());
        return 1;
    }
    if (!writeFile(dir + "/manifest.ttl", manifest)) {
        std::fprintf(stderr, "lv2_ttl: cannot write %s/manifest.ttl\n", dir.c_str());
        return 1;
    }

    const std::string path = dir + "/" + name + ".ttl";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "lv2_ttl: cannot write %s\n", path.c_str());
        return 1;
    }
    // writePort adds to this same file, so the prefixes it uses, such as pprops, units and rdf,
    // have to be declared here.
    std::fprintf(f,
                 "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                 "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                 "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                 "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                 "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                 "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                 "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                 "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
                 "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                 "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n");
    // A doap:Project too, which is what carries a maintainer.
    std::fprintf(f, "<%s>\n    a lv2:Plugin , %s , doap:Project ;\n    doap:name \"%s\" ;\n", effect.lv2Uri,
                 effect.lv2Class, escaped(effect.displayName).c_str());
    std::fprintf(f, "    doap:license <http://opensource.org/licenses/isc> ;\n");
    std::fprintf(f, "    doap:maintainer [ a foaf:Person ; foaf:name \"fxsuite\" ] ;\n%s", version.c_str());
    std::fprintf(f, "    rdfs:comment \"%s\" ;\n", escaped(effect.description).c_str());
    // These two URIs must match the groups named by the audio ports and defined at the end of the
    // file.
    std::fprintf(f, "    pg:mainInput <%s#in> ;\n    pg:mainOutput <%s#out> ;\n", effect.lv2Uri, effect.lv2Uri);
    // run() takes no lock, allocates nothing and makes no system call.
    std::fprintf(f, "    lv2:optionalFeature urid:map , lv2:hardRTCapable ;\n");
    if (hasUi)
        std::fprintf(f, "    ui:ui <%s> ;\n", uiUri.c_str());
    // Indexed by port number, so the order must stay that of the audio ports in lv2effect.h; the
    // loop also takes the direction from i < 2 and the side from i % 2.
    const char* const audio[][2] = {{"in_l", "In left"}, {"in_r", "In right"}, {"out_l", "Out left"},
                                    {"out_r", "Out right"}};
    std::fprintf(f, "    lv2:port\n");
    // Two stereo groups, the input and the output.
    for (uint32_t i = 0; i < lv2AudioPorts; ++i)
        std::fprintf(f,
                     "    [\n        a lv2:%sPort , lv2:AudioPort ;\n        lv2:index %u ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n"
                     "        pg:group <%s#%s> ;\n        lv2:designation pg:%s ;\n    ] ,\n",
                     i < 2 ? "Input" : "Output", i, audio[i][0], audio[i][1], effect.lv2Uri, i < 2 ? "in" : "out",
                     i % 2 == 0 ? "left" : "right");
    // Ends with a comma like the audio ports, so at least one control or meter port must follow to
    // close the list.
    std::fprintf(f,
                 "    [\n        a lv2:InputPort , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
                 "        atom:supports time:Position ;\n        lv2:designation lv2:control ;\n"
                 "        lv2:portProperty lv2:connectionOptional ;\n        lv2:index %u ;\n"
                 "        lv2:symbol \"transport\" ;\n        lv2:name \"Transport\" ;\n    ] ,\n",
                 lv2TransportPort);
    const ParamTable& table = *effectHooks.params;
    // Walks ports, not rows, so that `enabled` comes out last. With five rows and bypass at row 0,
    // ports 5 to 8 are rows 1 to 4 and port 9 is row 0. These bounds keep lv2RowOfPort from
    // returning -1.
    for (uint32_t port = lv2FirstControlPort; port < lv2MeterPort(table, 0); ++port)
        writePort(f, port, table.rows[lv2RowOfPort(table, port)],
                  port + 1 == lv2MeterPort(table, 0) && lv2Effect.meterCount == 0);
    // Meter numbers follow straight on from the parameters: after five rows they start at port 10.
    // When there are meters, the last one ends the plug-in statement.
    for (int m = 0; m < lv2Effect.meterCount; ++m)
        std::fprintf(f,
                     "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index %u ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n"
                     "        lv2:minimum -40 ;\n        lv2:maximum 0 ;\n        units:unit units:db ;\n"
                     "        lv2:portProperty lv2:integer ;\n    ]%s\n",
                     lv2MeterPort(table, m), lv2Effect.meterSymbols[m], lv2Effect.meterNames[m],
                     m == lv2Effect.meterCount - 1 ? " ." : " ,");
    // The second text serves twice, as the label and as part of the class name: "Input" gives
    // pg:InputGroup.
    const char* const groups[][2] = {{"in", "Input"}, {"out", "Output"}};
    for (const auto& [symbol, label] : groups)
        std::fprintf(f, "\n<%s#%s>\n    a pg:%sGroup , pg:StereoGroup ;\n    lv2:symbol \"%s\" ;\n    rdfs:label \"%s\" .\n",
                     effect.lv2Uri, symbol, label, symbol, label);
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "lv2_ttl: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

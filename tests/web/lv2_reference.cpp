// The reference the page's renders and figures are held to: each case of a
// case file (tests/web/cases.txt) rendered through the effect's LV2 bundle
// by a lilv host at the case's block length, its settings as --set takes
// them turned into the port values a host would hold, and set anew at the
// block edges the case names; each figure of a plot file (tests/web/
// plots.txt) measured through the bundle natively, with the measurement
// fxrack plot and the page use. Writes <out>/<n>.f32 per case: the input's
// left and right, then the output's, as little-endian floats;
// <out>/plot-<n>.csv per figure, as fxrack plot --data writes it; and
// <out>/ports.txt, every bundle's control inputs as lilv reads them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>

#include "effectparams.h"
#include "lv2host.h"
#include "numfield_text.h"
#include "paramtext.h"
#include "plotmeasure.h"
#include "samples24.h"

#include "delay_identity.h"
#include "delay_params.h"
#include "ringmod_identity.h"
#include "ringmod_params.h"
#include "saturation_identity.h"
#include "saturation_params.h"
#include "tremolo_identity.h"
#include "tremolo_params.h"

namespace {

struct Effect {
    const char* key;
    const EffectIdentity& identity;
    const ParamTable* table;
};
const Effect effects[] = {
    {"ringmod", ringmodIdentity, &ringmodParamTable},
    {"tremolo", tremoloIdentity, &tremoloParamTable},
    {"delay", delayIdentity, &delayParamTable},
    {"saturation", saturationIdentity, &saturationParamTable},
};

const Effect* effectKeyed(const std::string& key)
{
    for (const Effect& e : effects)
        if (key == e.key)
            return &e;
    return nullptr;
}

// NAME=VALUE as the port a host sets: the stored value's number in the
// window's units, and bypass as the `enabled` toggle.
bool portSetting(const ParamTable& table, const std::string& set, std::string* symbol, float* value,
                 std::string* why)
{
    const size_t equals = set.find('=');
    const ParamRow* row = equals == std::string::npos ? nullptr : paramRowNamed(table, set.substr(0, equals).c_str());
    if (!row) {
        *why = "no parameter in " + set;
        return false;
    }
    int stored = 0;
    char reason[256];
    if (!parseParamValue(*row, set.c_str() + equals + 1, &stored, reason, sizeof reason)) {
        *why = set + ": " + reason;
        return false;
    }
    if (std::strcmp(row->name, "bypass") == 0) {
        *symbol = "enabled";
        *value = stored ? 0.0f : 1.0f;
    } else {
        *symbol = row->name;
        *value = static_cast<float>(fieldTypedValue(row->number, stored));
    }
    return true;
}

using Ports = std::vector<std::pair<std::string, float>>;

// The case's settings from `words` on: NAME=VALUE as ports, and after each
// @FRAME those set at that frame, which must be a block edge.
bool caseSettings(const Effect& effect, std::istringstream& words, uint32_t block, Ports* start,
                  std::vector<std::pair<uint32_t, Ports>>* changes, std::string* why)
{
    Ports* into = start;
    for (std::string set; words >> set;) {
        if (set[0] == '@') {
            const uint32_t frame = static_cast<uint32_t>(std::strtoul(set.c_str() + 1, nullptr, 10));
            if (frame == 0 || frame % block != 0) {
                *why = set + ": a change must be at a block edge after the first";
                return false;
            }
            changes->push_back({frame, {}});
            into = &changes->back().second;
            continue;
        }
        std::string symbol;
        float value = 0;
        if (!portSetting(*effect.table, set, &symbol, &value, why))
            return false;
        into->emplace_back(symbol, value);
    }
    return true;
}

// `in` through a new instance in blocks of `block`, the ports of each change
// set before the block that starts at its frame.
Stereo renderCase(const Lv2World& world, const Effect& effect, uint32_t rate, const Ports& start,
                  const std::vector<std::pair<uint32_t, Ports>>& changes, const Stereo& in, uint32_t block)
{
    Stereo out{std::vector<float>(in.frames()), std::vector<float>(in.frames())};
    Lv2Instance instance(world, effect.identity.lv2Uri, rate);
    if (!instance.made())
        return {};
    for (const auto& [symbol, value] : start)
        instance.set(symbol.c_str(), value);
    instance.activate();
    for (uint32_t first = 0; first < in.frames(); first += block) {
        for (const auto& [frame, ports] : changes)
            if (frame == first)
                for (const auto& [symbol, value] : ports)
                    instance.set(symbol.c_str(), value);
        instance.run(in, out, first, in.frames() - first < block ? in.frames() - first : block);
    }
    return out;
}

// One measuring pass as the page runs it: a new instance, the setting and
// the pass's changes as ports, runs of 4096 frames, the 24-bit test signal
// handed over as floats and taken back as the LV2 build converts them.
bool measuringPass(const Lv2World& world, const Effect& effect, uint32_t rate, const std::vector<std::string>& sets,
                   uint32_t frames, const measure::FillFrames& fill, const measure::TakeFrames& take, std::string* why)
{
    constexpr uint32_t passFrames = 4096;
    Lv2Instance instance(world, effect.identity.lv2Uri, rate);
    if (!instance.made()) {
        *why = std::string(effect.identity.lv2Uri) + ": no instance";
        return false;
    }
    for (const std::string& set : sets) {
        std::string symbol;
        float value = 0;
        if (!portSetting(*effect.table, set, &symbol, &value, why))
            return false;
        instance.set(symbol.c_str(), value);
    }
    instance.activate();
    Stereo in{std::vector<float>(passFrames), std::vector<float>(passFrames)}, out = in;
    std::vector<int32_t> samples(2 * passFrames);
    for (uint32_t done = 0; done < frames; done += passFrames) {
        const uint32_t count = frames - done < passFrames ? frames - done : passFrames;
        fill(done, count, samples.data());
        for (uint32_t i = 0; i < count; ++i) {
            in.left[i] = floatFromSample32(samples[2 * i]);
            in.right[i] = floatFromSample32(samples[2 * i + 1]);
        }
        instance.run(in, out, 0, count);
        for (uint32_t i = 0; i < count; ++i) {
            samples[2 * i] = floatToSample32(out.left[i]);
            samples[2 * i + 1] = floatToSample32(out.right[i]);
        }
        take(done, count, samples.data());
    }
    return true;
}

// The figure of `sets` (NAME=VALUE) at `rate` as CSV; the saturation shows
// one curve where satType is named, as fxrack plot and the page do.
bool measureCsv(const Lv2World& world, const Effect& effect, uint32_t rate, const std::vector<std::string>& sets,
                std::string* csv, std::string* why)
{
    const ParamTable& table = *effect.table;
    std::vector<int> stored(table.rowCount);
    for (int r = 0; r < table.rowCount; ++r)
        stored[r] = table.rows[r].defaultValue;
    measure::Setting setting;
    for (const std::string& set : sets) {
        const size_t equals = set.find('=');
        const ParamRow* row = paramRowNamed(table, set.substr(0, equals).c_str());
        char reason[256];
        if (!row || !parseParamValue(*row, set.c_str() + equals + 1, &stored[row - table.rows], reason, sizeof reason)) {
            *why = set + ": not a setting of the effect";
            return false;
        }
        setting.curveChosen = setting.curveChosen || std::strcmp(row->name, "satType") == 0;
    }
    for (int r = 0; r < table.rowCount; ++r)
        setting.values.push_back(measure::settingValue(table.rows[r], stored[r]));
    measure::EffectKind kind;
    measure::MeasureContext context;
    context.sampleRate = rate;
    context.effectName = effect.identity.displayName;
    const measure::RunPass run = [&](const std::vector<std::string>& changes, uint32_t frames,
                                     const measure::FillFrames& fill, const measure::TakeFrames& take,
                                     std::string* w) {
        std::vector<std::string> all = sets;
        all.insert(all.end(), changes.begin(), changes.end());
        return measuringPass(world, effect, rate, all, frames, fill, take, w);
    };
    measure::Figure figure;
    if (!measure::effectKindFor(context.effectName, &kind) ||
        !measure::measureFigure(kind, setting, context, run, &figure, why))
        return false;
    measure::noteCurvesOnEachOther(&figure);
    *csv = measure::figureCsv(figure);
    return true;
}

bool writeCase(const std::string& path, const Stereo& in, const Stereo& out)
{
    std::ofstream file(path, std::ios::binary);
    for (const std::vector<float>* channel : {&in.left, &in.right, &out.left, &out.right})
        file.write(reinterpret_cast<const char*>(channel->data()), channel->size() * sizeof(float));
    return static_cast<bool>(file);
}

// Every control input of the bundle as lilv reads its description: one line
// "effect symbol minimum maximum default name" per port.
bool writePorts(const Lv2World& world, const std::string& path)
{
    std::ofstream file(path);
    LilvNode* control = lilv_new_uri(world.world(), LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world.world(), LV2_CORE__InputPort);
    bool found = true;
    for (const Effect& effect : effects) {
        const LilvPlugin* plugin = world.plugin(effect.identity.lv2Uri);
        if (!plugin) {
            found = false;
            continue;
        }
        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> minimum(count), maximum(count), byDefault(count);
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), byDefault.data());
        for (uint32_t p = 0; p < count; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            if (!lilv_port_is_a(plugin, port, control) || !lilv_port_is_a(plugin, port, input))
                continue;
            LilvNode* name = lilv_port_get_name(plugin, port);
            char line[512];
            std::snprintf(line, sizeof line, "%s %s %.9g %.9g %.9g %s\n", effect.key,
                          lilv_node_as_string(lilv_port_get_symbol(plugin, port)), minimum[p], maximum[p],
                          byDefault[p], lilv_node_as_string(name));
            file << line;
            lilv_node_free(name);
        }
    }
    lilv_node_free(control);
    lilv_node_free(input);
    return found && static_cast<bool>(file);
}

// `use(words, lineNumber, n)` for the n-th line of `path` that is not a
// comment, its effect's key read, while it returns true.
bool forEachLine(const char* path, const std::function<bool(std::istringstream&, const Effect*, int, int)>& use)
{
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "lv2_reference: %s: cannot read\n", path);
        return false;
    }
    int lineNumber = 0, n = 0;
    for (std::string line; std::getline(file, line);) {
        ++lineNumber;
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#')
            continue;
        if (!use(words, effectKeyed(key), lineNumber, n++))
            return false;
    }
    return true;
}

// The case file's renders into <out>/<n>.f32.
bool writeCases(const Lv2World& world, const char* path, const std::string& out)
{
    return forEachLine(path, [&](std::istringstream& words, const Effect* effect, int lineNumber, int n) {
        std::string why;
        uint32_t rate = 0, block = 0, frames = 0, seed = 0;
        if (!effect || !(words >> rate >> block >> frames >> seed) || block == 0) {
            std::fprintf(stderr, "lv2_reference: %s line %d: want EFFECT RATE BLOCK FRAMES SEED SETTINGS...\n", path,
                         lineNumber);
            return false;
        }
        Ports start;
        std::vector<std::pair<uint32_t, Ports>> changes;
        if (!caseSettings(*effect, words, block, &start, &changes, &why)) {
            std::fprintf(stderr, "lv2_reference: %s line %d: %s\n", path, lineNumber, why.c_str());
            return false;
        }
        const Stereo in = testSignal(frames, seed);
        const Stereo rendered = renderCase(world, *effect, rate, start, changes, in, block);
        const std::string file = out + "/" + std::to_string(n) + ".f32";
        if (rendered.frames() != frames || !writeCase(file, in, rendered)) {
            std::fprintf(stderr, "lv2_reference: %s line %d: no render into %s\n", path, lineNumber, file.c_str());
            return false;
        }
        return true;
    });
}

// The plot file's figures into <out>/plot-<n>.csv: EFFECT RATE SETTINGS... a line.
bool writePlots(const Lv2World& world, const char* path, const std::string& out)
{
    return forEachLine(path, [&](std::istringstream& words, const Effect* effect, int lineNumber, int n) {
        std::string csv, why;
        uint32_t rate = 0;
        if (!effect || !(words >> rate) || rate == 0) {
            std::fprintf(stderr, "lv2_reference: %s line %d: want EFFECT RATE SETTINGS...\n", path, lineNumber);
            return false;
        }
        std::vector<std::string> sets;
        for (std::string set; words >> set;)
            sets.push_back(set);
        const std::string file = out + "/plot-" + std::to_string(n) + ".csv";
        std::ofstream written(file, std::ios::binary);
        if (!measureCsv(world, *effect, rate, sets, &csv, &why) || !(written << csv)) {
            std::fprintf(stderr, "lv2_reference: %s line %d: no figure into %s: %s\n", path, lineNumber, file.c_str(),
                         why.c_str());
            return false;
        }
        return true;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: lv2_reference LV2_FOLDER CASES PLOTS OUT_FOLDER\n");
        return 2;
    }
    Lv2World world(argv[1]);
    const std::string out = argv[4];
    if (!writeCases(world, argv[2], out) || !writePlots(world, argv[3], out))
        return 1;
    if (!writePorts(world, out + "/ports.txt")) {
        std::fprintf(stderr, "lv2_reference: %s/ports.txt: a bundle is missing or the file cannot be written\n",
                     out.c_str());
        return 1;
    }
    return 0;
}

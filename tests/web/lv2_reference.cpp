// The reference the page's renders are held to: each case of a case file
// (tests/web/cases.txt) rendered through the effect's LV2 bundle by a lilv
// host at the case's block length, its settings as --set takes them turned
// into the port values a host would hold. Writes <out>/<n>.f32 per case:
// the input's left and right, then the output's, as little-endian floats;
// and <out>/ports.txt, every bundle's control inputs as lilv reads them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>

#include "effectparams.h"
#include "lv2host.h"
#include "numfield_text.h"
#include "paramtext.h"

extern const ParamTable ringmodParamTable;
extern const ParamTable tremoloParamTable;
extern const ParamTable delayParamTable;
extern const ParamTable saturationParamTable;

namespace {

struct Effect {
    const char* key;
    const char* uri;
    const ParamTable* table;
};
const Effect effects[] = {
    {"ringmod", "urn:fxsuite:ringmod", &ringmodParamTable},
    {"tremolo", "urn:fxsuite:tremolo", &tremoloParamTable},
    {"delay", "urn:fxsuite:delay", &delayParamTable},
    {"saturation", "urn:fxsuite:saturation", &saturationParamTable},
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
        const LilvPlugin* plugin = world.plugin(effect.uri);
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: lv2_reference LV2_FOLDER CASES OUT_FOLDER\n");
        return 2;
    }
    Lv2World world(argv[1]);
    std::ifstream cases(argv[2]);
    if (!cases) {
        std::fprintf(stderr, "lv2_reference: %s: cannot read\n", argv[2]);
        return 1;
    }
    std::string line;
    int number = 0, lineNumber = 0;
    while (std::getline(cases, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string key;
        uint32_t rate = 0, block = 0, frames = 0, seed = 0;
        if (!(words >> key) || key[0] == '#')
            continue;
        const Effect* effect = effectKeyed(key);
        if (!effect || !(words >> rate >> block >> frames >> seed) || block == 0) {
            std::fprintf(stderr, "lv2_reference: %s line %d: want EFFECT RATE BLOCK FRAMES SEED SETTINGS...\n",
                         argv[2], lineNumber);
            return 1;
        }
        std::vector<std::pair<std::string, float>> ports;
        for (std::string set; words >> set;) {
            std::string symbol, why;
            float value = 0;
            if (!portSetting(*effect->table, set, &symbol, &value, &why)) {
                std::fprintf(stderr, "lv2_reference: %s line %d: %s\n", argv[2], lineNumber, why.c_str());
                return 1;
            }
            ports.emplace_back(symbol, value);
        }
        Lv2Settings settings;
        for (const auto& [symbol, value] : ports)
            settings.emplace_back(symbol.c_str(), value);
        const Stereo in = testSignal(frames, seed);
        const Stereo out = renderAlone(world, effect->uri, rate, settings, in, block);
        const std::string path = std::string(argv[3]) + "/" + std::to_string(number++) + ".f32";
        if (out.frames() != frames || !writeCase(path, in, out)) {
            std::fprintf(stderr, "lv2_reference: %s line %d: no render into %s\n", argv[2], lineNumber, path.c_str());
            return 1;
        }
    }
    if (!writePorts(world, std::string(argv[3]) + "/ports.txt")) {
        std::fprintf(stderr, "lv2_reference: %s/ports.txt: a bundle is missing or the file cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}

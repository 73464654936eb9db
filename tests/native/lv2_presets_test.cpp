// Values as hosts hand them to the bundles: every stored value written as
// the descriptions write it and read back as a float port stores itself; and
// the presets as a host's preset menu loads them, through lilv's state API:
// every preset of each effect's table, its port values those its settings
// make, every port but `enabled` set.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include <cstring>
#include <map>
#include <string>

#include "lv2effect.h"
#include "lv2host.h"
#include "numfield_text.h"
#include "paramsettings.h"
#include "paramtext.h"
#include "suitetables.h"

namespace {

// Checks that stored integers, the text of the bundle descriptions and float ports agree with each
// other. The first test takes each row's stored values through text and float and back; the second
// has lilv emit each preset's port values and compares them with what the preset's own settings
// parse to. Both walk this table, whose tag picks the ParamTable and whose uri picks the plug-in.
// The lookups by tag are dereferenced unchecked, so a tag here must be one paramTableFor knows.
const struct {
    const char* uri;
    const char* tag;
} bundles[] = {{"urn:fxsuite:ringmod", "RING MOD 1.4"},
               {"urn:fxsuite:tremolo", "TREMOLO/PAN 1.4"},
               {"urn:fxsuite:delay", "Delay 1.1"},
               {"urn:fxsuite:saturation", "Sat 1.1"}};

TEST(Lv2Ports, EveryStoredValueAsTheDescriptionsWriteItStoresItself)
{
    for (const auto& b : bundles) {
        const char* tag = b.tag;
        const ParamTable& table = *paramTableFor(tag);
        for (int r = 0; r < table.rowCount; ++r) {
            const ParamRow& row = table.rows[r];
            int unreachable = 0;
            // Both bounds are included, so the ends of the range are tried too.
            for (int stored = row.number.minimum; stored <= row.number.maximum; ++stored) {
                char text[32];
                lv2ValueText(row.number, stored, text, sizeof text);
                const int back = fieldValueFromFloat(row.number, std::strtof(text, nullptr));
                unreachable += back != stored;
                // Only a row's first mismatch is printed; later ones just raise the count that is
                // checked after the loop.
                if (unreachable == 1 && back != stored)
                    ADD_FAILURE() << tag << " " << row.name << ": " << text << " stores " << back << ", not " << stored;
            }
            EXPECT_EQ(unreachable, 0) << tag << " " << row.name;
        }
    }
}

// What takeValue gathers from one preset, keyed by port symbol. floatType must come from the same
// URID map the state was made with, as the numbers mean nothing outside their map.
struct PortValues {
    LV2_URID floatType;
    std::map<std::string, float> values;
    int notFloat = 0;
};

void takeValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    auto* into = static_cast<PortValues*>(user);
    // Type and size are checked before the cast, since the value arrives untyped; anything else is
    // counted and not stored.
    if (type != into->floatType || size != sizeof(float)) {
        ++into->notFloat;
        return;
    }
    into->values[symbol] = *static_cast<const float*>(value);
}

TEST(Lv2Presets, EveryPresetLoadsThroughLilvWithTheValuesOfItsSettings)
{
    const Lv2World world(FX_LV2_PATH);
    LilvWorld* lilv = world.world();
    auto* map = static_cast<LV2_URID_Map*>(world.features()[0]->data);
    LilvNode* presetClass = lilv_new_uri(lilv, LV2_PRESETS__Preset);
    for (const auto& b : bundles) {
        SCOPED_TRACE(b.uri);
        const LilvPlugin* plugin = world.plugin(b.uri);
        ASSERT_TRUE(plugin);
        const ParamTable& table = *paramTableFor(b.tag);
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
        // Compared as well as looped over, because a loop over no presets would check nothing.
        EXPECT_EQ(int(lilv_nodes_size(presets)), table.presets->count);
        LILV_FOREACH (nodes, i, presets) {
            const LilvNode* node = lilv_nodes_get(presets, i);
            // Discovery may know a preset only by its URI; its own data has to be in the world
            // before a state can be built from it.
            lilv_world_load_resource(lilv, node);
            LilvState* state = lilv_state_new_from_world(lilv, map, node);
            ASSERT_TRUE(state) << lilv_node_as_uri(node);
            // Found under the URI of its name, labelled in words.
            const std::string uri = lilv_node_as_uri(node);
            // With "urn:x#name" this looks up "name"; without a '#', npos + 1 wraps to 0 and the
            // whole URI is looked up.
            const ParamPreset* preset = paramPresetNamed(table, uri.substr(uri.find('#') + 1));
            ASSERT_TRUE(preset) << uri;
            EXPECT_EQ(uri, std::string(b.uri) + "#" + preset->name);
            EXPECT_EQ(lilv_state_get_label(state), presetLabel(*preset));
            PortValues got{map->map(map->handle, LV2_ATOM__Float), {}, 0};
            lilv_state_emit_port_values(state, takeValue, &got);
            EXPECT_EQ(got.notFloat, 0);
            // What the preset's settings store, from the defaults, in the ports' units.
            std::map<std::string, int> stored;
            // Settings may name only some rows, so the rest are expected at their defaults.
            for (int r = 0; r < table.rowCount; ++r)
                stored[table.rows[r].name] = table.rows[r].defaultValue;
            for (const std::string& setting : presetSettings(*preset)) {
                // For "modSpeed=7.5", eq is 8: the name is the first 8 characters and the value
                // starts at 9.
                const size_t eq = setting.find('=');
                const ParamRow* row = paramRowNamed(table, setting.substr(0, eq).c_str());
                char why[256];
                ASSERT_TRUE(row && parseParamValue(*row, setting.c_str() + eq + 1, &stored[row->name], why, sizeof why));
            }
            EXPECT_EQ(got.values.size(), size_t(table.rowCount - 1)) << preset->name;  // all but enabled
            for (int r = 0; r < table.rowCount; ++r) {
                const ParamRow& row = table.rows[r];
                // The table calls this row bypass but its port is `enabled`; a preset holding it
                // would switch the effect on or off when loaded.
                if (std::strcmp(row.name, "bypass") == 0) {
                    EXPECT_EQ(got.values.count("enabled"), 0u);
                    continue;
                }
                // Asserted before the lookup below, where operator[] would insert 0 for a missing
                // symbol.
                ASSERT_EQ(got.values.count(row.name), 1u) << preset->name << " " << row.name;
                // Compared as stored integers, so float rounding of a decimal does not count as a
                // difference.
                EXPECT_EQ(fieldValueFromFloat(row.number, got.values[row.name]), stored[row.name])
                    << preset->name << " " << row.name;
            }
            lilv_state_free(state);
        }
        // The nodes from lilv_nodes_get belong to this collection, so it is freed only after the
        // loop and they are not freed singly.
        lilv_nodes_free(presets);
    }
    lilv_node_free(presetClass);
}

}  // namespace

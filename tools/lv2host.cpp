/*
 * Loads LV2 plug-ins from a given folder through lilv and runs them offline on stereo buffers. An
 * Lv2World finds the plug-ins and hands them the URID map; an Lv2Instance is built from it and
 * must be destroyed before it. Control values pass through one float per port that the plug-in
 * accesses directly, whereas audio buffers are connected anew for each run. The order is
 * construct, set, activate, then run block by block, which renderAlone carries out from start to
 * finish.
 */
#include "lv2host.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {
// One URID per URI for every world of the process, as a host keeps them.
std::mutex uridLock;
std::vector<std::string> uris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    // The position plus one becomes the URID, because LV2 reserves 0. Entries are not removed, so
    // a URI keeps its number; the lock spans search and append, as two threads could otherwise add
    // the same URI twice.
    std::lock_guard<std::mutex> hold(uridLock);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.push_back(uri);
    return static_cast<LV2_URID>(uris.size());
}
}  // namespace

Stereo testSignal(uint32_t frames, uint32_t seed)
{
    Stereo s;
    s.left.resize(frames);
    s.right.resize(frames);
    uint32_t noise = 2463534242u ^ (seed * 2654435761u);
    for (uint32_t i = 0; i < frames; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // Stretches of 4000 frames cycle through loud, quiet and almost silent. Seed 1 shifts them
        // by 1700, so the first change comes at frame 2300.
        const uint32_t phase = (i + seed * 1700) / 4000 % 3;
        const double envelope = phase == 0 ? 1.1 : (phase == 1 ? 0.3 : 0.002);
        const double white = static_cast<int32_t>(noise) / 2147483648.0;
        s.left[i] = static_cast<float>(envelope * (0.6 * std::sin(i * (0.031 + 0.001 * seed)) + 0.4 * white));
        s.right[i] = static_cast<float>(envelope * (0.5 * std::sin(i * 0.0173) - 0.3 * white));
    }
    return s;
}

Lv2World::Lv2World(const std::string& bundleFolder) : world_(lilv_world_new())
{
    LilvNode* path = lilv_new_string(world_, bundleFolder.c_str());
    // The path has to be set before the world is loaded, or lilv would search its default folders.
    lilv_world_set_option(world_, LILV_OPTION_LV2_PATH, path);
    lilv_node_free(path);
    lilv_world_load_all(world_);
    map_ = {nullptr, mapUri};
    // The feature list points into this object, which therefore has to stay at its address while
    // plug-ins use it. The null entry ends the list.
    mapFeature_ = {LV2_URID__map, &map_};
    features_[0] = &mapFeature_;
    features_[1] = nullptr;
}

Lv2World::~Lv2World() { lilv_world_free(world_); }

const LilvPlugin* Lv2World::plugin(const char* uri) const
{
    LilvNode* node = lilv_new_uri(world_, uri);
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    return found;
}

std::vector<std::pair<std::string, float>> lv2ControlInputs(const Lv2World& world, const char* uri)
{
    std::vector<std::pair<std::string, float>> inputs;
    const LilvPlugin* plugin = world.plugin(uri);
    if (!plugin)
        return inputs;
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(ports);
    // A port without a default yields NaN, which is passed on to the caller here; Lv2Instance
    // starts such a control at 0.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvNode* control = lilv_new_uri(world.world(), LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world.world(), LV2_CORE__InputPort);
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        if (lilv_port_is_a(plugin, port, control) && lilv_port_is_a(plugin, port, input))
            inputs.emplace_back(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), defaults[p]);
    }
    lilv_node_free(control);
    lilv_node_free(input);
    return inputs;
}

Lv2Instance::Lv2Instance(const Lv2World& world, const char* uri, double sampleRate) : plugin_(world.plugin(uri))
{
    if (!plugin_)
        return;
    const uint32_t ports = lilv_plugin_get_num_ports(plugin_);
    // Sized once, before connecting: the plug-in is given the addresses of these elements, so the
    // vector must not reallocate later.
    controls_.assign(ports, 0.0f);
    for (uint32_t p = 0; p < ports; ++p)
        symbols_.push_back(lilv_node_as_string(lilv_port_get_symbol(plugin_, lilv_plugin_get_port_by_index(plugin_, p))));
    std::vector<float> defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
    instance_ = lilv_plugin_instantiate(plugin_, sampleRate, world.features());
    if (!instance_)
        return;
    LilvNode* control = lilv_new_uri(world.world(), LV2_CORE__ControlPort);
    LilvNode* audio = lilv_new_uri(world.world(), LV2_CORE__AudioPort);
    LilvNode* input = lilv_new_uri(world.world(), LV2_CORE__InputPort);
    uint32_t ins = 0, outs = 0;
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, p);
        const bool isInput = lilv_port_is_a(plugin_, port, input);
        if (lilv_port_is_a(plugin_, port, control)) {
            controls_[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port(instance_, p, &controls_[p]);
        } else if (lilv_port_is_a(plugin_, port, audio)) {
            // Slots 0 and 1 take the first two audio inputs, 2 and 3 the first two outputs, in
            // port order; run connects them.
            if (isInput && ins < 2)
                audio_[ins++] = p;
            else if (!isInput && outs < 2)
                audio_[2 + outs++] = p;
        } else {
            lilv_instance_connect_port(instance_, p, nullptr);  // the optional transport
        }
    }
    lilv_node_free(control);
    lilv_node_free(audio);
    lilv_node_free(input);
}

Lv2Instance::~Lv2Instance()
{
    if (!instance_)
        return;
    // LV2 requires an active instance to be deactivated before it is freed.
    if (active_)
        lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

int Lv2Instance::portOf(const char* symbol) const
{
    for (size_t p = 0; p < symbols_.size(); ++p)
        if (symbols_[p] == symbol)
            return static_cast<int>(p);
    return -1;
}

bool Lv2Instance::set(const char* symbol, float value)
{
    const int port = portOf(symbol);
    if (port < 0)
        return false;
    // The plug-in is connected to this element and finds the new value in its next run; the range
    // is not checked.
    controls_[port] = value;
    return true;
}

float Lv2Instance::value(const char* symbol) const
{
    const int port = portOf(symbol);
    // NaN marks an unknown symbol, since a number such as 0 could be a real reading.
    return port < 0 ? NAN : controls_[port];
}

void Lv2Instance::activate()
{
    lilv_instance_activate(instance_);
    active_ = true;
}

void Lv2Instance::deactivate()
{
    lilv_instance_deactivate(instance_);
    active_ = false;
}

void Lv2Instance::run(const Stereo& in, Stereo& out, uint32_t first, uint32_t frames)
{
    // The offset applies to input and output alike, and first + frames must not pass the end of
    // either.
    lilv_instance_connect_port(instance_, audio_[0], const_cast<float*>(in.left.data() + first));
    lilv_instance_connect_port(instance_, audio_[1], const_cast<float*>(in.right.data() + first));
    lilv_instance_connect_port(instance_, audio_[2], out.left.data() + first);
    lilv_instance_connect_port(instance_, audio_[3], out.right.data() + first);
    lilv_instance_run(instance_, frames);
}

Stereo renderAlone(const Lv2World& world, const char* uri, double sampleRate, const Lv2Settings& settings,
                   const Stereo& in, uint32_t block, const char* meter, std::vector<float>* meters)
{
    Stereo out{std::vector<float>(in.frames()), std::vector<float>(in.frames())};
    Lv2Instance instance(world, uri, sampleRate);
    if (!instance.made())
        return {};
    // The result of set is ignored, so a symbol the plug-in lacks changes nothing.
    for (const auto& [symbol, value] : settings)
        instance.set(symbol, value);
    instance.activate();
    for (uint32_t first = 0; first < in.frames(); first += block) {
        // The last block is cut to what remains: 10000 frames in blocks of 4096 run as 4096, 4096
        // and 1808. block must not be 0, or first would stand still.
        instance.run(in, out, first, in.frames() - first < block ? in.frames() - first : block);
        if (meter && meters)
            meters->push_back(instance.value(meter));
    }
    return out;
}

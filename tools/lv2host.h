// A small LV2 host on lilv, for the tests and the benchmark of the bundles:
// the bundles of one folder, instances made at a rate, controls set and
// meters read by port symbol, stereo audio run a block at a time.
#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>
#include <vector>

struct Stereo {
    std::vector<float> left, right;
    uint32_t frames() const { return static_cast<uint32_t>(left.size()); }
};

// Noise and tones at many levels from `seed`, some samples beyond full scale.
Stereo testSignal(uint32_t frames, uint32_t seed);

class Lv2World {
public:
    explicit Lv2World(const std::string& bundleFolder);
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    const LilvPlugin* plugin(const char* uri) const;  // null when not found
    const LV2_Feature* const* features() const { return features_; }
    LilvWorld* world() const { return world_; }

private:
    LilvWorld* world_;
    LV2_URID_Map map_;
    LV2_Feature mapFeature_;
    const LV2_Feature* features_[2];
};

// The control inputs of a plug-in in port order: symbol and default.
std::vector<std::pair<std::string, float>> lv2ControlInputs(const Lv2World& world, const char* uri);

class Lv2Instance {
public:
    Lv2Instance(const Lv2World& world, const char* uri, double sampleRate);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool made() const { return instance_ != nullptr; }
    // A control input by symbol, in the port's units; false for no such port.
    bool set(const char* symbol, float value);
    // A control port's value by symbol, in the buffer the plug-in reads or
    // writes: an input as set, an output as the last run left it.
    float value(const char* symbol) const;
    void activate();
    void deactivate();
    // `frames` frames of `in` from `first` into the same frames of `out`.
    void run(const Stereo& in, Stereo& out, uint32_t first, uint32_t frames);

private:
    int portOf(const char* symbol) const;  // -1 for none

    const LilvPlugin* plugin_;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;       // one per port, the control ports' values
    std::vector<std::string> symbols_;  // one per port
    uint32_t audio_[4] = {};       // in left, in right, out left, out right
    bool active_ = false;
};

// The whole of `in` through a new instance in blocks of `block` frames,
// after setting `settings` (symbol, value); each block's `meter` output is
// appended to `meters` where both are given.
using Lv2Settings = std::vector<std::pair<const char*, float>>;
Stereo renderAlone(const Lv2World& world, const char* uri, double sampleRate, const Lv2Settings& settings,
                   const Stereo& in, uint32_t block, const char* meter = nullptr, std::vector<float>* meters = nullptr);

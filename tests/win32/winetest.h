// What the Win32 test programs share: where the plug-ins and fxrack are, a
// plug-in loaded and initialised in process, and running fxrack.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlib.h"

extern std::string pluginDir;  // from --plugins=
extern std::string fxrackPath; // from --fxrack=

std::string pluginPath(const std::string& library);
bool pluginBuilt(const std::string& library);

// A folder of its own for one test's files, removed afterwards.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string& name) const { return path + "\\" + name; }
};

// Runs fxrack with the given arguments (each quoted); returns its exit code
// and collects what it printed on both streams.
int runFxrack(const std::vector<std::string>& args, std::string* output);

// A plug-in loaded in this process and initialised with a host record.
struct LoadedPlugin {
    fxhost::Plugin plugin;
    FXHostInfo info;
    char* name = nullptr;
    explicit LoadedPlugin(const std::string& library, uint32_t rate = 44100);
    ~LoadedPlugin();
    const fxhost::PluginExports& fx() const { return plugin.fx; }
    int reserve();
    template <class Sample>
    int process(int slot, std::vector<Sample>& samples, uint32_t position, uint32_t channels = 2)
    {
        info.bufferBytes = static_cast<uint32_t>(samples.size() * sizeof(Sample));
        info.channels = channels;
        info.bytesPerSample = sizeof(Sample);
        info.bufferPosition = position;
        return plugin.fx.FXProcessBuffer(slot, samples.data());
    }
};

// A stereo WAV of `frames` frames filled with a deterministic signal.
fxhost::WavAudio testWav(uint16_t bits, bool isFloat, uint16_t channels, uint32_t frames, uint32_t rate = 44100);

// What the Win32 test programs share: where the plug-ins and fxrack are, a
// plug-in loaded and initialised in process, and running fxrack.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hostlib.h"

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

// Runs fxrack with the given arguments (each quoted, UTF-8); returns its exit
// code and collects what it printed on both streams, and when asked the
// peak working set of its process.
int runFxrack(const std::vector<std::string>& args, std::string* output, size_t* peakWorkingSet = nullptr);

// A plug-in loaded in this process and initialised with a host record.
struct LoadedPlugin {
    fxrack::Plugin plugin;
    FXHostInfo info;
    char* name = nullptr;
    explicit LoadedPlugin(const std::string& library, uint32_t rate = 44100);
    ~LoadedPlugin();
    const fxrack::PluginExports& fx() const { return plugin.fx; }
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

// Slot 0 alone in use with the given record, handed over as a block as when
// a project opens; `record` is the start of the current format's record.
void receiveSlot0Record(LoadedPlugin& p, const void* record, size_t size);

// Writes `input` as a WAV file, renders it with fxrack's render command and
// `options`, and reads both files back.
::testing::AssertionResult renderWithFxrack(const ScratchDir& dir, const std::string& library,
                                            const fxrack::WavAudio& input, const std::vector<std::string>& options,
                                            fxrack::WavAudio* reread, fxrack::WavAudio* rendered);

// What fxrack writes for `input`: slot 0 of `p` processing it in buffers of
// `bufferFrames` from host position `start`, followed by silence up to
// `totalFrames`, wide formats narrowed to 24 bits.
fxrack::WavAudio renderInProcess(LoadedPlugin& p, const fxrack::WavAudio& input, uint32_t totalFrames,
                                 uint32_t bufferFrames, uint32_t start);

// A stereo WAV of `frames` frames filled with a deterministic signal.
fxrack::WavAudio testWav(uint16_t bits, bool isFloat, uint16_t channels, uint32_t frames, uint32_t rate = 44100);

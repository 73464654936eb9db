// The plug-ins under Wine render bit for bit what the native build renders
// on its exact path: the same cases through the DLLs, loaded once for each
// path their kernels can be forced to, their digests compared with those
// the native tests wrote (build/native/identity).
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "kernelpath.h"
#include "paramtext.h"
#include "render_identity.h"
#include "suitetables.h"
#include "winetest.h"

namespace {

// Slot 0 alone in use, its record the defaults with the case's settings.
void applySettings(const fxrack::PluginExports& fx, const identity::Case& c)
{
    std::vector<uint8_t> block(fxrack::blockBufferSize);
    fx.FXGetNextParams();
    fx.FXSendParams(block.data());
    const ParamTable* table = paramTableFor(blockTag(block).c_str());
    ASSERT_NE(table, nullptr) << c.library;
    for (const identity::Setting& s : c.settings) {
        if (!s.name)
            break;
        const ParamRow* row = paramRowNamed(*table, s.name);
        ASSERT_NE(row, nullptr) << s.name;
        blockFieldStore(*row, currentFormat(*table), block.data(), 0, s.stored);
    }
    fx.FXResetParams(-1);
    fx.FXReceiveParams(block.data(), 0);
}

// One case as the native test renders it: FXInit to FXShutDown of a library
// that stays loaded, so that what a slot keeps carries over alike.
template <class Sample>
uint64_t renderCase(const fxrack::PluginExports& fx, const identity::Case& c)
{
    FXHostInfo info = fxrack::defaultHostInfo(c.rate);
    fx.FXInit(&info);
    applySettings(fx, c);
    info.bytesPerSample = sizeof(Sample);
    info.channels = 2;
    fx.FXBegProcess(0);
    std::vector<Sample> out = identity::signal<Sample>();
    for (uint32_t first = 0; first < identity::frames; first += c.bufferFrames) {
        const uint32_t count = std::min(c.bufferFrames, identity::frames - first);
        info.bufferBytes = count * 2 * sizeof(Sample);
        info.bufferPosition = c.start + first;
        fx.FXProcessBuffer(0, out.data() + 2 * size_t{first});
    }
    fx.FXEndProcess(0);
    fx.FXShutDown();
    return identity::digest(out);
}

// The library loaded afresh with its kernels forced to `path`: it reads the
// variable once, as it loads.
bool loadWithPath(fxrack::Plugin& plugin, const char* library, KernelPath path, std::string* why)
{
    const std::string setting = std::string(kernelPathVariable) + "=" + kernelPathName(path);
    _putenv(setting.c_str());
    return plugin.load(pluginPath(library), why);
}

TEST(RenderIdentity, EveryPlugInRendersWhatTheNativeBuildRenders)
{
    std::vector<KernelPath> paths{KernelPath::exact, KernelPath::sse2, KernelPath::avx2};
    if (!machineHasAvx2()) {
        std::printf("forced AVX2 skipped: this machine has no AVX2\n");
        paths.pop_back();
    }
    for (const char* library : {"PELKO", "LUMBARON", "VIREL", "TALVEN"}) {
        if (!pluginBuilt(library))
            continue;
        const std::string path = std::string(FX_NATIVE_IDENTITY_DIR) + "/" + library + ".txt";
        std::ifstream file(path);
        ASSERT_TRUE(file) << path << ": no native digests; the native tests write them (./fx test runs them first)";
        std::vector<std::string> native;
        for (std::string line; std::getline(file, line);)
            native.push_back(line);
        for (KernelPath kernels : paths) {
            SCOPED_TRACE(kernelPathName(kernels));
            fxrack::Plugin plugin;
            std::string why;
            ASSERT_TRUE(loadWithPath(plugin, library, kernels, &why)) << why;
            size_t next = 0;
            for (const identity::Case& c : identity::cases) {
                if (std::strcmp(c.library, library) != 0)
                    continue;
                for (int bits : {16, 32}) {
                    const uint64_t d =
                        bits == 16 ? renderCase<int16_t>(plugin.fx, c) : renderCase<int32_t>(plugin.fx, c);
                    ASSERT_LT(next, native.size()) << library;
                    EXPECT_EQ(identity::line(c, bits, d), native[next++]);
                }
            }
            EXPECT_EQ(next, native.size()) << library;
        }
    }
    _putenv((std::string(kernelPathVariable) + "=").c_str());
}

}  // namespace

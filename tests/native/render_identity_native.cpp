// The native side of the render identity: this effect's cases rendered
// through the exports, one FXInit to FXShutDown each, in the order of the
// table (what a slot keeps carries from one to the next, as in the plug-in),
// their digests, on the exact path, written for the Wine test to compare
// with the plug-in's on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "effecthooks.h"
#include "effectparams.h"
#include "hostfixture.h"
#include "kernelpath.h"
#include "render_identity.h"

namespace {

template <class Sample>
uint64_t renderCase(const identity::Case& c)
{
    FakeHost host(c.rate);
    const int slot = host.reserve();
    for (const identity::Setting& s : c.settings) {
        if (!s.name)
            break;
        const ParamRow* row = paramRowNamed(*effectHooks.params, s.name);
        EXPECT_NE(row, nullptr) << s.name;
        if (row)
            paramStore(*row, slot, s.stored);
    }
    host.info.bytesPerSample = sizeof(Sample);
    FXBegProcess(slot);
    std::vector<Sample> out = identity::signal<Sample>();
    for (uint32_t first = 0; first < identity::frames; first += c.bufferFrames) {
        const uint32_t count = std::min(c.bufferFrames, identity::frames - first);
        std::vector<Sample> buffer(out.begin() + 2 * size_t{first}, out.begin() + 2 * size_t{first + count});
        host.process(slot, buffer, c.start + first);
        std::copy(buffer.begin(), buffer.end(), out.begin() + 2 * size_t{first});
    }
    FXEndProcess(slot);
    return identity::digest(out);
}

TEST(RenderIdentity, DigestsOfThisEffectsCasesAreWritten)
{
    // The exact path's digests: every path of the plug-ins is held to them.
    useKernelPath(KernelPath::exact);
    const std::string path = std::string(FX_IDENTITY_DIR) + "/" + FX_IDENTITY_LIBRARY + ".txt";
    std::ofstream file(path, std::ios::trunc);
    ASSERT_TRUE(file) << path;
    int written = 0;
    for (const identity::Case& c : identity::cases) {
        if (std::strcmp(c.library, FX_IDENTITY_LIBRARY) != 0)
            continue;
        file << identity::line(c, 16, renderCase<int16_t>(c)) << "\n";
        file << identity::line(c, 32, renderCase<int32_t>(c)) << "\n";
        written += 2;
    }
    EXPECT_GT(written, 0);
    EXPECT_TRUE(file.good());
}

}  // namespace

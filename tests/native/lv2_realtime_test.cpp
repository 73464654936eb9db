// What a real-time thread may ask of a bundle: run, activate and deactivate
// allocate nothing. The C allocator is replaced here to count its calls
// while the flag is up (this program is built without the sanitizers, which
// keep the allocator to themselves).
#include <gtest/gtest.h>

#include <cstddef>

#include "lv2host.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
bool counting;
long allocatorCalls;
void note()
{
    if (counting)
        ++allocatorCalls;
}
}  // namespace

extern "C" {
void* malloc(size_t n)
{
    note();
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t n)
{
    note();
    return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n)
{
    note();
    return __libc_realloc(p, n);
}
void free(void* p)
{
    if (p)
        note();
    __libc_free(p);
}
void* aligned_alloc(size_t alignment, size_t n)
{
    note();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** p, size_t alignment, size_t n)
{
    note();
    *p = __libc_memalign(alignment, n);
    return *p ? 0 : 12;
}
}

namespace {

TEST(Lv2RealTime, RunActivateAndDeactivateAllocateNothing)
{
    const Lv2World world(FX_LV2_PATH);
    const Stereo in = testSignal(48000, 3);
    Stereo out{std::vector<float>(48000), std::vector<float>(48000)};
    for (const char* uri : {"urn:fxsuite:delay", "urn:fxsuite:saturation", "urn:fxsuite:tremolo", "urn:fxsuite:ringmod"}) {
        SCOPED_TRACE(uri);
        Lv2Instance instance(world, uri, 48000);
        ASSERT_TRUE(instance.made());
        // A control that moves every cycle, as automation moves it.
        const auto [moved, from] = lv2ControlInputs(world, uri).front();
        instance.activate();
        allocatorCalls = 0;
        counting = true;
        for (uint32_t cycle = 0; cycle < 700; ++cycle) {
            instance.set("enabled", cycle < 600 ? 1.0f : 0.0f);
            instance.set(moved.c_str(), from + 0.37f * static_cast<float>(cycle % 50));
            instance.run(in, out, cycle * 64, cycle % 7 == 0 ? 63 : 64);
        }
        instance.run(in, out, 0, 20000);  // longer than one piece of the conversion
        instance.deactivate();
        instance.activate();
        counting = false;
        EXPECT_EQ(allocatorCalls, 0);
    }
}

}  // namespace

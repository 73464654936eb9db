// The slots: handed out in order, reset, out of range, and the memory they
// take and give back.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "validate/check_text.h"
#include "core/loader.h"
#include "validate/checks.h"
#include "validate/guarded_buffer.h"
#include "validate/host_window.h"
#include "validate/instance.h"
#include "validate/test_audio.h"

namespace fxrack {

namespace {

// Lies far outside -1 to 43, the answers the checks below accept, so it can't be mistaken for one.
constexpr int32_t unwritten = 0x5a5a5a5a;

// Puts the marker in the slot field before reserving. Without it, a library that leaves the field
// alone would appear to repeat its previous answer, and a stale -1 would pass for a refusal.
int reserveWatched(Instance& in)
{
    in.info->slot = unwritten;
    return in.reserve();
}

Verdict slotHandout(const Options& o, int)
{
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, nullptr, nullptr, &why))
        return fail(why);
    for (int expected = 0; expected < 44; ++expected) {
        const int got = reserveWatched(in);
        if (got != expected)
            return fail("reservation " + std::to_string(expected + 1) + " gave slot " +
                        (got == unwritten ? std::string("(slot not written)") : std::to_string(got)) +
                        ", expected " + std::to_string(expected));
    }
    // Asked twice, because the first refusal must not disturb the library's count of slots in use.
    for (int extra = 0; extra < 2; ++extra)
        if (const int got = reserveWatched(in); got != -1)
            return fail("with 44 slots in use a reservation gave " +
                        (got == unwritten ? std::string("nothing (slot not written)") : std::to_string(got)) +
                        ", expected -1");
    return pass("0 to 43 in order, then -1");
}

Verdict slotReset(const Options& o, int)
{
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, nullptr, nullptr, &why))
        return fail(why);
    // With all 44 slots taken, the one reset next is the only free one, so the following
    // reservation has a single right answer.
    for (int i = 0; i < 44; ++i)
        in.reserve();
    // The reservation after each of the first three resets fills the slots again for the next
    // step. The reset of all, -1, must come last: it leaves slots 1 to 43 free, which the loop
    // below then takes.
    const struct {
        int reset, expected;
    } steps[] = {{5, 5}, {43, 43}, {0, 0}, {-1, 0}};
    for (const auto& step : steps) {
        in.fx().FXResetParams(step.reset);
        if (const int got = reserveWatched(in); got != step.expected)
            return fail("after FXResetParams(" + std::to_string(step.reset) + ") the next reservation gave " +
                        std::to_string(got) + ", expected " + std::to_string(step.expected));
    }
    for (int expected = 1; expected < 44; ++expected)
        if (const int got = reserveWatched(in); got != expected)
            return fail("after a reset of every slot, reservation " + std::to_string(expected + 1) + " gave " +
                        std::to_string(got));
    if (const int got = reserveWatched(in); got != -1)
        return fail("after a reset of every slot, a 45th reservation gave " + std::to_string(got));
    return pass("a slot reset is handed out again, a reset of all starts from 0");
}

// Slot numbers no reservation gives, at every export that takes a slot.
Verdict slotOutOfRange(const Options& o, int)
{
    // Declared before the instance, so it is destroyed after it and the window outlasts the
    // library that was given it.
    HostWindow host;
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, host.window, host.focusTarget, &why))
        return fail(why);
    // Slots 0 to 2 are taken, so a later reservation must give 3; another number would show that a
    // bad call took or freed a slot.
    for (int i = 0; i < 3; ++i)
        in.reserve();
    std::vector<uint8_t> before, after;
    const uint32_t lengthBefore = in.send(&before);
    const auto& fx = in.fx();
    std::vector<std::string> faults;
    // -1 is left out because FXResetParams takes it to mean every slot. 44 is the first number
    // past the end.
    for (int32_t slot : {-2, 44, 1000}) {
        GuardedBuffer buffer(4096);
        fx.FXBegPreScan(slot);
        fx.FXEndPreScan(slot);
        beginProcess(in, slot, stereo16);
        processBuffer(in, slot, buffer.data(), 4096, stereo16, 0);
        // Position 1024 follows on from the buffer before, whose 4096 bytes are 1024 frames of
        // 16-bit stereo.
        processBuffer(in, slot, buffer.data(), 4096, stereo32, 1024);
        fx.FXEndProcess(slot);
        if (!buffer.guardsIntact())
            faults.push_back("FXProcessBuffer(" + std::to_string(slot) + ") " + buffer.guardDamage());
        fx.FXOpenSetup(slot);
        // Lets a window that opened in spite of the bad slot handle its messages before it is
        // closed.
        pumpMessages();
        fx.FXCloseSetup();
        fx.FXResetParams(slot);
    }
    // Read before the reservation below, which could itself change the block.
    const uint32_t lengthAfter = in.send(&after);
    if (lengthAfter != lengthBefore || !std::equal(before.begin(), before.begin() + lengthBefore, after.begin()))
        faults.push_back("the block changed (" + std::to_string(lengthBefore) + " bytes before, " +
                         std::to_string(lengthAfter) + " after)");
    if (const int got = in.reserve(); got != 3)
        faults.push_back("the next reservation gave " + std::to_string(got) + ", expected 3");
    if (!faults.empty())
        return fail(joined(faults));
    return pass("slots -2, 44 and 1000 changed nothing");
}

// Committed memory of this process's own (heaps, VirtualAlloc), in bytes.
size_t privateBytes()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION m;
    // Walks the address space region by region from 64 KiB, below which Windows gives out no
    // memory. VirtualQuery returns 0 beyond the last user address, which ends the loop.
    for (uintptr_t at = 0x10000; VirtualQuery(reinterpret_cast<void*>(at), &m, sizeof m) == sizeof m;) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE)
            total += m.RegionSize;
        const uintptr_t next = uintptr_t(m.BaseAddress) + m.RegionSize;
        // Stops if the sum wraps around at the top of the address space, where the walk would
        // otherwise start over.
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

// What a slot takes when it is reserved it gives back when it is reset:
// a host inserts and removes instances all session long.
Verdict slotMemory(const Options& o, int)
{
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, nullptr, nullptr, &why))
        return fail(why);
    // Odd cycles reset the slot by its number and even ones reset all, so both ways of giving
    // memory back are measured. No other slot is in use, so both free the same one.
    auto cycle = [&](int i) {
        const int slot = in.reserve();
        if (i % 2)
            in.fx().FXResetParams(slot);
        else
            in.fx().FXResetParams(-1);
    };
    // Two rounds of each kind of reset come before the baseline, so memory taken once and kept
    // isn't counted as growth.
    for (int i = 0; i < 4; ++i)  // the heaps settle
        cycle(i);
    const size_t before = privateBytes();
    constexpr int cycles = 20;
    for (int i = 0; i < cycles; ++i)
        cycle(i);
    const size_t after = privateBytes();
    char text[160];
    // The sizes are unsigned, so a fall in memory has to be caught before subtracting; it counts
    // as no growth.
    const double grown = after > before ? double(after - before) / (1 << 20) : 0;
    std::snprintf(text, sizeof text, "%.1f MiB more memory after %d cycles of reserving and resetting a slot "
                  "(%.2f MiB a cycle)", grown, cycles, grown / cycles);
    // Allows about 0.1 MiB a cycle for noise in the heaps. Half a MiB lost each time would come to
    // 10 MiB and fail.
    if (grown > 2)
        return fail(text);
    return pass("memory flat over " + std::to_string(cycles) + " cycles of reserving and resetting a slot");
}

const Check slotChecks[] = {{"slots.handout", slotHandout, 0},
                            {"slots.reset", slotReset, 0},
                            {"slots.out-of-range", slotOutOfRange, 0},
                            {"slots.memory", slotMemory, 0}};

}  // namespace

const Group slotsGroup{"slots", slotChecks, int(sizeof slotChecks / sizeof slotChecks[0]), true};

}  // namespace fxrack

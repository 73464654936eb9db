/*
 * Connects the delay's sound routine to the effect engine and to the slots. For each buffer
 * delayRun reads the settings from the record, enters the line pair, gets the constants for that
 * pair and processes the samples in place, then leaves the pair. The clearing functions act on the
 * same instance state by slot number, on whichever pair is current when they are called.
 */
#include "delay_instance.h"

#include <limits>

#include "delay_params.h"
#include "effectparams.h"

namespace {
bool start(DelayInstance& instance, uint32_t sampleRate) { return delayLinesAcquire(instance.lines, sampleRate); }

void stop(DelayInstance& instance) { delayLinesFree(instance.lines); }

void silence(DelayInstance& instance)
{
    // The largest count stands for the whole line, since the clear stops at the line's end.
    // Without a pair the filter, gate and motion are still reset.
    if (DelayLinePair* lines = instance.lines.current.load())
        delayLinesClearStart(*lines, std::numeric_limits<uint64_t>::max());
    instance.history = EqHistory{};
    instance.gate = gateClosedLongAgo;
    instance.motion = DelayMotion{};
}
}  // namespace

void delayRun(DelayInstance& instance, const uint8_t* record, const AudioBuffer& buffer,
              const InstanceContext& context)
{
    if (recordValue(record, delayBypassParam) != 0)
        return;
    const auto settings = settingsFromRecord<DelaySettings>(delayRows, record);
    // Without lines the buffer passes unchanged, with or without a delay time.
    DelayLinePair* lines = delayLinesEnter(instance.lines);
    if (lines && delayLinesUsable(*lines)) {
        // Rate and length come from the pair just entered, so the constants fit the lines this
        // buffer uses.
        const DelayKey key{.settings = settings,
                           .sampleRate = lines->sampleRate,
                           .fullScale = context.fullScale,
                           .lineLength = lines->length};
        const DelayConstants& constants = instance.constants.of(key, delayConstantsFor);
        withSamples(buffer, [&](auto* samples) {
            if (context.continuousSettings)
                delayProcess(samples, buffer.frames, buffer.position, settings, constants, *lines, instance.history,
                             instance.gate, instance.motion);
            else
                delayProcess(samples, buffer.frames, buffer.position, settings, constants, *lines, instance.history,
                             instance.gate);
        });
    }
    // Reached without a usable pair too, so every enter has its leave. An early return added after
    // delayLinesEnter would break that; the bypass test returns before it.
    delayLinesLeave(instance.lines);
}

// A rate change re-sizes the lines, and zeroes them even at the rate they
// have: the reservation's own step.
const EffectEngine effectEngine = engineOf<DelayInstance, start, stop, silence, delayRun, start>();

DelayLinePair* delayLinesOf(int slot) { return slotInstance<DelayInstance>(slot).lines.current.load(); }

void delayClearLines(int slot) { delayClearLineStart(slot, std::numeric_limits<uint64_t>::max()); }

void delayClearLineStart(int slot, uint64_t bytes)
{
    if (DelayLinePair* pair = delayLinesOf(slot))
        delayLinesClearStart(*pair, bytes);
}

// Resets the filter only: the lines, the gate and the motion keep their state.
void delayClearHistory(int slot) { slotInstance<DelayInstance>(slot).history = EqHistory{}; }

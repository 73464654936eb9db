// Processing: the format gate, buffer edges, guard bytes, long buffers,
// silence, reproducibility, independence of slots, sample rates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "samples.h"
#include "validate/checks.h"
#include "validate/guarded_buffer.h"
#include "validate/subject.h"
#include "validate/test_audio.h"

namespace fxrack {

namespace {

// Mono, 8- and 24-bit buffers come back byte for byte.
Verdict passThrough(const Options& o, int)
{
    Subject s(o, 1);
    if (!s.ready)
        return fail(s.why);
    // Each of these shapes misses stereo 16- or 32-bit in one respect, the channel count or the
    // sample width. The two full matches are absent because the checks below use them for sound
    // that may change.
    for (Shape shape : {Shape{1, 2}, Shape{1, 4}, Shape{2, 1}, Shape{2, 3}}) {
        const std::vector<uint8_t> input = noiseBytes(1000, shape, 3);
        std::vector<uint8_t> audio = input;
        // The 1000 frames go in as four buffers of 250 and are worked on in place, so `input` has
        // to stay a separate copy for the comparison.
        processRun(s.in, 0, audio, shape, 250, 0);
        if (audio != input)
            return fail(shapeText(shape) + " buffers were changed");
    }
    return pass("mono 16- and 32-bit, stereo 8- and 24-bit left untouched");
}

// Empty buffers, one frame, and byte counts with a piece of a frame at the
// end, whose bytes are not the library's to change.
Verdict bufferEdges(const Options& o, int)
{
    Subject s(o, 1);
    if (!s.ready)
        return fail(s.why);
    for (Shape shape : {stereo16, stereo32}) {
        beginProcess(s.in, 0, shape);
        const uint32_t frame = frameBytes(shape);
        for (uint32_t frames : {0u, 1u, 2u, 37u}) {
            // Every possible remainder is tried: 0 to 3 bytes for the 4-byte frame of 16-bit
            // stereo, 0 to 7 for the 8-byte frame of 32-bit stereo.
            for (uint32_t extra = 0; extra < frame; ++extra) {
                // One frame more than needed is made, so the copy below can take the extra bytes
                // without reading past the end: 2 frames and 3 bytes in 16 bits need 11 of the 12
                // bytes. The last argument differs for each pair of sizes, as `extra` stays below
                // 8.
                const std::vector<uint8_t> input = noiseBytes(frames + 1, shape, frames * 8 + extra + 1);
                GuardedBuffer buffer(frames * frame + extra);
                std::memcpy(buffer.data(), input.data(), buffer.size);
                processBuffer(s.in, 0, buffer.data(), uint32_t(buffer.size), shape, 4410);
                // Whole frames may change, so only the remainder is compared, starting at byte 37
                // * 4 = 148 for 37 frames in 16 bits. With no extra bytes the range is empty and
                // counts as equal; such a pass shows only that the call returned.
                if (!std::equal(buffer.data() + frames * frame, buffer.data() + buffer.size,
                                input.begin() + frames * frame))
                    return fail(shapeText(shape) + ", " + std::to_string(frames) + " frames and " +
                                std::to_string(extra) + " bytes: the bytes after the last whole frame changed");
            }
        }
        // One begin and end pair encloses all sizes of a shape, so the odd sizes also follow one
        // another within a single run.
        s.in.fx().FXEndProcess(0);
    }
    return pass("0, 1, 2 and 37 frames, with 0 to 7 bytes of a frame more, in 16 and 32 bits");
}

// Nothing before or after the buffer is touched, whatever its size or format.
Verdict guardBytes(const Options& o, int)
{
    Subject s(o, 2);
    if (!s.ready)
        return fail(s.why);
    int buffers = 0;
    for (Shape shape : {stereo16, stereo32, Shape{1, 2}, Shape{2, 3}}) {
        beginProcess(s.in, 1, shape);
        // Advances by whole frames only; the bytes of a partial frame don't count as time passed.
        uint32_t position = 0;
        for (uint32_t frames : {0u, 1u, 2u, 3u, 5u, 64u, 1023u, 4096u}) {
            // No remainder, one byte, and one byte short of another frame. Mono 16-bit has 2-byte
            // frames, so its last two cases are both 1 and that size runs twice. In all, 4 shapes,
            // 8 lengths and 3 remainders make 96 buffers.
            for (uint32_t extra : {0u, 1u, frameBytes(shape) - 1}) {
                const uint32_t bytes = frames * frameBytes(shape) + extra;
                const std::vector<uint8_t> input = noiseBytes(frames + 1, shape, bytes + 1);
                // The size is the exact byte count, partial frame included, so a write rounded up
                // to a whole frame lands in the guard bytes.
                GuardedBuffer buffer(bytes);
                std::memcpy(buffer.data(), input.data(), bytes);
                processBuffer(s.in, 1, buffer.data(), bytes, shape, position);
                position += frames;
                ++buffers;
                if (!buffer.guardsIntact())
                    return fail(shapeText(shape) + ", " + std::to_string(frames) + " frames: " + buffer.guardDamage());
            }
        }
        s.in.fx().FXEndProcess(1);
    }
    return pass(std::to_string(buffers) + " buffers of 0 to 4096 frames, nothing written outside them");
}

// 65536-frame buffers; a host that changes its buffer size should not hear it.
Verdict largeBuffers(const Options& o, int)
{
    constexpr uint32_t frames = 65536;
    for (Shape shape : {stereo16, stereo32}) {
        // Both subjects are alive at once and each starts fresh for the shape, so a difference can
        // come from the buffer size and not from what was processed earlier.
        Subject whole(o, 1, true), pieces(o, 1, true);
        if (!whole.ready || !pieces.ready)
            return fail(whole.ready ? pieces.why : whole.why);
        const std::vector<uint8_t> input = noiseBytes(frames, shape, 11);
        std::vector<uint8_t> a = input, b = input;
        processRun(whole.in, 0, a, shape, frames, 0);
        processRun(pieces.in, 0, b, shape, 4096, 0);
        if (a != b) {
            // The vectors are known to differ, so the mismatch is a real byte offset. Dividing by
            // the frame size rounds down to its frame: byte 10 in 16-bit stereo lies in frame 2.
            const size_t at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
            // A warning, not a failure: sound that depends on the buffer size is reported, but
            // doesn't break a rule that this group enforces.
            return warn(shapeText(shape) + ": one 65536-frame buffer and 16 of 4096 frames differ from frame " +
                        std::to_string(at / frameBytes(shape)));
        }
    }
    return pass("one 65536-frame buffer gives what 16 of 4096 frames give, 16 and 32 bits");
}

// Gives a peak in decibels relative to full scale, rounded to a whole number: half of full scale
// is 20 * log10(0.5), about -6. A peak of zero gets its own word, because its logarithm would be
// minus infinity.
std::string levelText(double peak, double fullScale)
{
    if (peak == 0)
        return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "peak %.0f dBFS", 20 * std::log10(peak / fullScale));
    return text;
}

// Silence in: every sample a defined value, no louder than full scale, also
// after loud noise has passed.
Verdict silence(const Options& o, int)
{
    Subject s(o, 1);
    if (!s.ready)
        return fail(s.why);
    // Must stay even: the last quarter of the tail is cut by bytes, and 22050 frames of 4 bytes
    // give a quarter of 22050 bytes, which is 11025 whole 16-bit samples.
    const uint32_t frames = o.quick ? 22050 : 88200;
    std::string report;
    for (Shape shape : {stereo16, stereo32}) {
        const double fullScale = fullScaleFor(shape.bytesPerSample);
        // Zero bytes are silence in both formats, as their samples are signed integers.
        std::vector<uint8_t> quiet(size_t(frames) * frameBytes(shape), 0);
        std::vector<uint8_t> loud = noiseBytes(4410, shape, 21, 1.0);
        std::vector<uint8_t> tail(quiet.size(), 0);
        // The quiet run comes before this shape's noise, or its level would include what the noise
        // left behind. The subject is shared by both shapes, however, so the 32-bit quiet run
        // follows the 16-bit burst on the same slot.
        processRun(s.in, 0, quiet, shape, 4096, 0);
        std::vector<uint8_t> burst = loud;
        burst.insert(burst.end(), tail.begin(), tail.end());
        // Noise and silence form one run, so nothing ends or begins between them, and its position
        // continues where the quiet run stopped.
        processRun(s.in, 0, burst, shape, 4096, frames);
        tail.assign(burst.begin() + loud.size(), burst.end());
        bool undefinedQuiet = false, undefinedTail = false;
        const double quietPeak = peakOf(quiet, shape, &undefinedQuiet);
        // Only the last quarter of the tail is judged, 22050 of 88200 frames in a full run. That
        // leaves an effect time to ring out after the noise and still catches one that keeps
        // growing.
        const double tailPeak = peakOf({tail.end() - tail.size() / 4, tail.end()}, shape, &undefinedTail);
        // On x86 a conversion to a 32-bit integer gives -2147483648 for a NaN or a value out of
        // range, so this is tested apart from the level.
        if (undefinedQuiet || undefinedTail)
            return fail(shapeText(shape) + ": silence gave samples of -2147483648, an undefined conversion");
        if (quietPeak > fullScale)
            return fail(shapeText(shape) + ": silence gave a peak " + std::to_string(quietPeak / fullScale) +
                        " times full scale");
        if (tailPeak > fullScale)
            return fail(shapeText(shape) + ": silence after noise still peaks at " +
                        std::to_string(tailPeak / fullScale) + " times full scale");
        report += (report.empty() ? "" : ", ") + std::to_string(shape.bytesPerSample * 8) + "-bit " +
                  levelText(quietPeak, fullScale);
    }
    return pass("the output of silence: " + report);
}

// Two fresh copies of the library, the same input, the same output.
Verdict deterministic(const Options& o, int)
{
    for (Shape shape : {stereo16, stereo32}) {
        Subject a(o, 1, true), b(o, 1, true);
        if (!a.ready || !b.ready)
            return fail(a.ready ? b.why : a.why);
        // Input, buffer size and start position are the same for both, which leaves only the state
        // each library started with to make a difference.
        std::vector<uint8_t> x = noiseBytes(8000, shape, 31), y = x;
        processRun(a.in, 0, x, shape, 1000, 5000);
        processRun(b.in, 0, y, shape, 1000, 5000);
        if (x != y)
            return fail(shapeText(shape) + ": two fresh libraries differ from frame " +
                        std::to_string((std::mismatch(x.begin(), x.end(), y.begin()).first - x.begin()) /
                                       frameBytes(shape)));
    }
    return pass("two fresh libraries give the same output, 16 and 32 bits");
}

// Slot 1's output must not depend on what slot 0 processed in between.
Verdict isolation(const Options& o, int)
{
    constexpr uint32_t bufferFrames = 512;
    constexpr int buffers = 16;
    for (Shape shape : {stereo16, stereo32}) {
        // Both subjects get two slots although `alone` never processes its slot 0. Slot 1
        // therefore has the same number and the same neighbour in each, and the processing of slot
        // 0 is the only difference.
        Subject both(o, 2, true), alone(o, 2, true);
        if (!both.ready || !alone.ready)
            return fail(both.ready ? alone.why : both.why);
        // Slot 0 gets different and louder noise than slot 1, so a leak from one into the other
        // would alter slot 1's bytes instead of going unnoticed between equal signals.
        std::vector<uint8_t> x = noiseBytes(bufferFrames * buffers, shape, 41, 0.9);
        std::vector<uint8_t> y = noiseBytes(bufferFrames * buffers, shape, 43, 0.3), yAlone = y;
        const uint32_t bytes = bufferFrames * frameBytes(shape);
        beginProcess(both.in, 0, shape);
        beginProcess(both.in, 1, shape);
        beginProcess(alone.in, 1, shape);
        for (int i = 0; i < buffers; ++i) {
            const uint32_t position = 1000 + i * bufferFrames;
            // Slot 0 goes first in every turn, so working memory shared by the slots would be
            // overwritten between two buffers of slot 1. Both slots get the same position, as
            // tracks playing together would: 1000, 1512, up to 8680.
            processCopy(both.in, 0, x.data() + i * bytes, bytes, shape, position);
            processCopy(both.in, 1, y.data() + i * bytes, bytes, shape, position);
            processCopy(alone.in, 1, yAlone.data() + i * bytes, bytes, shape, position);
        }
        both.in.fx().FXEndProcess(0);
        both.in.fx().FXEndProcess(1);
        alone.in.fx().FXEndProcess(1);
        if (y != yAlone)
            return fail(shapeText(shape) + ": slot 1 sounds different when slot 0 is processed between its buffers"
                        " (from frame " +
                        std::to_string((std::mismatch(y.begin(), y.end(), yAlone.begin()).first - y.begin()) /
                                       frameBytes(shape)) +
                        ")");
    }
    return pass("slot 1 gives the same output with and without slot 0 processing beside it");
}

// Slot `changed` given other settings than its neighbour: the outputs of
// both slots, processed in turn, after `block` was received.
struct SettingsRun {
    // Indexed by slot; both stay empty when the run could not start.
    std::vector<uint8_t> out[2];
    // Empty after a good run. Callers must look here before they compare the outputs.
    std::string why;
};

// Starts a new subject on each call and feeds it the same noise, so two calls can be compared byte
// for byte and only the block accounts for a difference. This relies on noiseBytes repeating its
// output for equal arguments.
SettingsRun runTwoSlots(const Options& o, const std::vector<uint8_t>& block)
{
    constexpr uint32_t bufferFrames = 512;
    constexpr int buffers = 8;
    SettingsRun run;
    Subject s(o, 2);
    if (!s.ready) {
        run.why = s.why;
        return run;
    }
    // The settings go in before either slot begins, so the whole run is made with them.
    s.in.receive(block);
    const uint32_t bytes = bufferFrames * frameBytes(stereo16);
    for (int slot = 0; slot < 2; ++slot) {
        run.out[slot] = noiseBytes(bufferFrames * buffers, stereo16, 71 + slot, 0.5);
        beginProcess(s.in, slot, stereo16);
    }
    for (int i = 0; i < buffers; ++i)
        for (int slot = 0; slot < 2; ++slot)
            processCopy(s.in, slot, run.out[slot].data() + i * bytes, bytes, stereo16, 2000 + i * bufferFrames);
    for (int slot = 0; slot < 2; ++slot)
        s.in.fx().FXEndProcess(slot);
    return run;
}

// Meant for two outputs of runTwoSlots, which are 16-bit stereo and of equal length. `b` must be
// at least as long as `a`, because std::mismatch reads it to the length of `a`. Equal inputs would
// give the frame count.
size_t firstDifferentFrame(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    return size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin()) / frameBytes(stereo16);
}

// One slot's settings must not change another's sound. Settings are changed
// through the block every library of this interface shares: one 16-bit word
// of a slot's record at a time, until that slot's own output changes; then
// the other slot must sound as it does beside a slot at the defaults. Both
// ways round, as a library may keep whichever slot's settings it read last.
Verdict settingsIsolation(const Options& o, int)
{
    constexpr size_t recordsAt = blockRecordsAt;
    std::vector<uint8_t> block;
    uint32_t length = 0;
    {
        Subject s(o, 2);
        if (!s.ready)
            return fail(s.why);
        // The subject lives only in this inner scope, so it is gone before runTwoSlots creates its
        // own.
        length = s.in.send(&block);
    }
    // Needs one 16-bit word for each of two equal records, all inside the vector. The first test
    // also keeps the unsigned subtraction from wrapping. With records from byte 208, a length of
    // 248 gives two of 20 bytes, while 249 can't be halved and ends in a warning.
    if (length < recordsAt + 4 || (length - recordsAt) % 2 != 0 || length > block.size())
        return warn("the block of two slots is " + std::to_string(length) +
                    " bytes, not 208 and two records: settings untested");
    const size_t recordSize = (length - recordsAt) / 2;
    const SettingsRun defaults = runTwoSlots(o, block);
    if (!defaults.why.empty())
        return fail(defaults.why);
    std::string tried;
    for (int changed = 0; changed < 2; ++changed) {
        const int other = 1 - changed;
        bool audible = false;
        // Stops at the first word that is heard. A record of odd size leaves its last byte
        // untried, since a word there would reach past the record.
        for (size_t word = 0; !audible && word + 2 <= recordSize; word += 2) {
            // With 20-byte records from byte 208, word offset 4 of slot 1 is at 208 + 20 + 4 =
            // 232.
            const size_t at = recordsAt + recordSize * changed + word;
            int16_t value;
            std::memcpy(&value, &block[at], 2);
            // Halving and doubling make a clear change to a large value, and steps of one suit
            // small ones: 100 gives 50, 101, 99 and 200. The sums are done in int, so 32767 * 2
            // can't overflow; it is clamped back to 32767 and skipped as unchanged. A value of 0
            // leaves only 1 and -1.
            for (int candidate : {value / 2, value + 1, value - 1, value * 2}) {
                const auto changedValue = int16_t(std::clamp(candidate, -32768, 32767));
                // Once a change has been heard, this also runs through the remaining candidates
                // without starting another library.
                if (changedValue == value || audible)
                    continue;
                // Each edit starts from the original block, so exactly one word differs from the
                // defaults run.
                std::vector<uint8_t> edited = block;
                std::memcpy(&edited[at], &changedValue, 2);
                const SettingsRun run = runTwoSlots(o, edited);
                if (!run.why.empty())
                    return fail(run.why);
                // A setting that doesn't alter its own slot's output says nothing about the
                // neighbour, so the search goes on until one does.
                audible = run.out[changed] != defaults.out[changed];
                if (!audible)
                    continue;
                const std::string setting = "slot " + std::to_string(changed) + "'s record bytes " +
                                            std::to_string(word) + "-" + std::to_string(word + 1) + " at " +
                                            std::to_string(changedValue) + " instead of " + std::to_string(value);
                if (run.out[other] != defaults.out[other])
                    return fail("slot " + std::to_string(changed) + "'s settings changed slot " +
                                std::to_string(other) + "'s sound: with " + setting + ", slot " +
                                std::to_string(other) + " differs from frame " +
                                std::to_string(firstDifferentFrame(run.out[other], defaults.out[other])));
                // At most one entry for each direction, since the search ends at the first audible
                // change.
                tried += (tried.empty() ? "" : "; ") + setting;
            }
        }
    }
    // Empty only if neither direction found an audible change. One is enough to pass, and the text
    // then names what was tried.
    if (tried.empty())
        return warn("no change of a 16-bit word in slot 0's or slot 1's record changed that slot's own sound; "
                    "settings untested");
    return pass("each slot sounds the same whatever the other's settings (" + tried + ")");
}

// Rate changes between 8 and 192 kHz, with slots in use, also during a run.
Verdict sampleRates(const Options& o, int)
{
    Subject s(o, 3);
    if (!s.ready)
        return fail(s.why);
    std::vector<uint8_t> before, after;
    // Taken before the first rate change, to be compared with the block after the last one.
    const uint32_t length = s.in.send(&before);
    // The last three entries make the widest jumps, from 192000 down to 8000 and back, a factor of
    // 24 each way. The pass text states the count and the limits, so it has to change with this
    // list.
    const uint32_t rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 8000, 192000};
    for (uint32_t rate : rates) {
        // FXChangeRate takes no argument, so the new rate must be in the shared info before the
        // call.
        s.in.info->sampleRate = rate;
        s.in.fx().FXChangeRate();
        for (Shape shape : {stereo16, stereo32}) {
            // A tenth of a second at each rate, 800 frames at 8000 Hz and 19200 at 192000, so the
            // time covered stays the same while the buffers grow.
            const uint32_t frames = rate / 10;
            std::vector<uint8_t> audio = noiseBytes(frames, shape, rate);
            audio.resize(audio.size() * 2, 0);  // and as much silence
            GuardedBuffer buffer(audio.size());
            std::memcpy(buffer.data(), audio.data(), audio.size());
            beginProcess(s.in, 2, shape);
            // The first half is all noise and the second all silence, so the repeated rate change
            // falls exactly between them.
            const uint32_t half = uint32_t(audio.size() / 2);
            processBuffer(s.in, 2, buffer.data(), half, shape, 0);
            s.in.fx().FXChangeRate();  // the same rate again, mid-run
            processBuffer(s.in, 2, buffer.data() + half, half, shape, frames);
            s.in.fx().FXEndProcess(2);
            std::memcpy(audio.data(), buffer.data(), audio.size());
            bool undefined = false;
            const double peak = peakOf({audio.end() - audio.size() / 8, audio.end()}, shape, &undefined);
            if (undefined || peak > fullScaleFor(shape.bytesPerSample))
                return fail(std::to_string(rate) + " Hz, " + shapeText(shape) + ": silence after noise is not bounded");
        }
    }
    // The length is compared first; if it differs, std::equal doesn't run and can't read past a
    // shorter block.
    if (s.in.send(&after) != length || !std::equal(before.begin(), before.begin() + length, after.begin()))
        return fail("the parameter block changed with the sample rate");
    return pass("12 rate changes from 8000 to 192000 Hz, parameters kept");
}

const Check processingChecks[] = {
    {"processing.passthrough", passThrough, 0}, {"processing.edges", bufferEdges, 0},
    {"processing.guard", guardBytes, 0},        {"processing.large", largeBuffers, 0},
    {"processing.silence", silence, 0},         {"processing.deterministic", deterministic, 0},
    {"processing.isolation", isolation, 0},     {"processing.settings-isolation", settingsIsolation, 0},
    {"processing.rates", sampleRates, 0},
};

}  // namespace

// The count is worked out from the table, so a new check needs only its row there.
const Group processingGroup{"processing", processingChecks,
                            int(sizeof processingChecks / sizeof processingChecks[0]), false};

}  // namespace fxrack

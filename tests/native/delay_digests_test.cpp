// The delay renders the very samples, line values, filter history and gate
// state that its first exact routine rendered, whatever path a faster one
// takes: trials drawn across the settings (filter types, gate thresholds
// from off to 0 dB, ramp extremes, 125 % feedback, 8 and 96 kHz), buffer
// lengths from 1 frame to beyond the scan, positions across the 2^32 wrap
// and jumps, 16 and 32-bit material from noise bursts to the rails, each
// compared with the digest that routine left.
#include <cstdio>
#include <string>

#include "delay_fixture.h"

namespace {

// xorshift32: the same draws on every build.
struct Draws {
    // Must not be zero: the shifts and xors would keep it zero and every draw would be 0.
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n - 1; n must not be 0.
    uint32_t below(uint32_t n) { return next() % n; }
    template <class T, size_t N>
    T pick(const T (&values)[N])
    {
        return values[below(N)];
    }
};

// A trial casts a number from 0 to 5 to this type, and describe() indexes the names below with it,
// so both lists must keep the same order.
enum class Material { bursts, fullScale, rails, smallIntegers, words, quiet };
constexpr const char* materialNames[] = {"bursts", "full scale", "rails", "small integers", "words", "quiet"};

struct Trial {
    uint32_t rate;
    bool wide;  // 32-bit buffers
    int16_t settings[9];  // delayTime, feedback, eqFreq, eqType, gateThreshold, gateAttack, gateRelease, dry, wet
    uint32_t start;
    Material material;
    uint32_t bufferFrames;  // 0: a fresh length from 1 to 4096 for each buffer
    bool jumps;             // the position skips ahead by an odd count now and then
    bool editHalfway;       // one setting drawn again halfway
};

constexpr uint32_t trialFrames = 24000;
constexpr int trialCount = 240;

// The draws come from the same stream as the samples and the random buffer lengths. Adding,
// removing or reordering one, or changing a list's length, therefore changes this trial and those
// after it, and their digests with them. A value repeated in a list is drawn more often: 44100 Hz
// has two chances in four.
Trial drawTrial(Draws& d)
{
    static constexpr uint32_t rates[] = {8000, 44100, 44100, 96000};
    static constexpr uint32_t lengths[] = {0, 0, 0, 1, 64, 1000, 4096, 10000};
    Trial t{};
    t.rate = d.pick(rates);
    t.wide = d.below(2) == 1;
    for (int s = 0; s < 9; ++s)
        t.settings[s] = 0;
    static constexpr int16_t delayTimes[] = {0, 0, 1, 37, 500, 2500};
    static constexpr int16_t feedbacks[] = {0, 250, 999, 1250};
    static constexpr int16_t eqFreqs[] = {20, 1000, 3000, 20000};
    static constexpr int16_t eqTypes[] = {0, 1, 1, 2, 2, 3};
    static constexpr int16_t thresholds[] = {0, -5, 1, 550, 700, 700, 800, 1000};
    static constexpr int16_t attacks[] = {1, 10, 500};
    static constexpr int16_t releases[] = {1, 200, 5000};
    static constexpr int16_t levels[] = {0, 94, 100, 112};
    t.settings[0] = d.pick(delayTimes);
    t.settings[1] = d.pick(feedbacks);
    t.settings[2] = d.pick(eqFreqs);
    t.settings[3] = d.pick(eqTypes);
    t.settings[4] = d.pick(thresholds);
    t.settings[5] = d.pick(attacks);
    t.settings[6] = d.pick(releases);
    t.settings[7] = d.pick(levels);
    t.settings[8] = d.pick(levels);
    const uint32_t where = d.below(3);
    // The third case starts 5000 to 7999 frames before 2^32, by unsigned wrap, so the position
    // passes through 0 within the trial's 24000 frames.
    t.start = where == 0 ? 0 : where == 1 ? d.next() : 0u - 5000 - d.below(3000);
    t.material = static_cast<Material>(d.below(6));
    t.bufferFrames = d.pick(lengths);
    t.jumps = d.below(4) == 0;
    t.editHalfway = d.below(3) == 0;
    return t;
}

std::string describe(const Trial& t)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "%u Hz, %d-bit, delay %d, feedback %d, eq %d/%d Hz, gate %d (%d/%d ms), dry %d, wet %d, "
                  "from %u, %s, buffers %u%s%s",
                  t.rate, t.wide ? 32 : 16, t.settings[0], t.settings[1], t.settings[3], t.settings[2],
                  t.settings[4], t.settings[5], t.settings[6], t.settings[7], t.settings[8], t.start,
                  materialNames[static_cast<int>(t.material)], t.bufferFrames, t.jumps ? ", jumps" : "",
                  t.editHalfway ? ", edited halfway" : "");
    return text;
}

template <class Sample>
std::vector<Sample> material(Material m, Draws& d)
{
    constexpr bool wide = sizeof(Sample) == 4;
    constexpr int64_t top = wide ? 2147483647 : 32767, bottom = -top - 1;
    // In 32-bit buffers full scale is the 24-bit peak, so rails and words go far beyond it.
    constexpr double audio = wide ? 8388607.0 : 32767.0;
    std::vector<Sample> s(2 * size_t{trialFrames});
    for (size_t i = 0; i < s.size(); ++i) {
        const size_t frame = i / 2;
        // Drawn for every sample, even where the material ignores it; skipping it there would
        // shift all later draws. It runs from -1 to just below 1.
        const double noise = static_cast<int32_t>(d.next()) / 2147483648.0;
        int64_t v = 0;
        switch (m) {
        case Material::bursts: {  // loud stretches and near-silence, to open and close a gate
            const bool loud = (frame / 2500) % 3 != 1;
            v = static_cast<int64_t>(noise * audio * (loud ? 0.7 : 0.0004));
            break;
        }
        case Material::fullScale:
            v = static_cast<int64_t>((frame / 3000) % 2 ? audio : -audio);
            break;
        // Since i counts interleaved samples, the channels sit at opposite rails and swap every
        // 700 frames: left is at the bottom for frames 0 to 699, then at the top.
        case Material::rails: v = (i + frame / 700) % 2 ? top : bottom; break;
        case Material::smallIntegers: v = static_cast<int64_t>(d.below(7)) - 3; break;
        case Material::words: v = wide ? static_cast<int32_t>(d.next()) : static_cast<int16_t>(d.next()); break;
        case Material::quiet: v = static_cast<int64_t>(noise * 40); break;
        }
        s[i] = static_cast<Sample>(v);
    }
    return s;
}

// FNV-1a over 64-bit words.
struct Digest {
    uint64_t h = 1469598103934665603u;
    void add(uint64_t word) { h = (h ^ word) * 1099511628211u; }
    void add(double v)
    {
        // Hashes the bit pattern rather than the value, so even 0 and -0 give different digests.
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
};

// Digests the output buffer by buffer, then the state left behind: both lines, the filter history
// and the gate. The order is part of the result, as each word is mixed into the hash of those
// before it.
template <class Sample>
uint64_t render(const Trial& t, Draws& d)
{
    FakeHost host(t.rate);
    const int slot = host.reserve();
    // Same order as the trial's settings: the index alone pairs them, here and in the halfway
    // edit.
    int16_t* const params[9] = {delayParams.delayTime, delayParams.feedback,      delayParams.eqFreq,
                                delayParams.eqType,    delayParams.gateThreshold, delayParams.gateAttack,
                                delayParams.gateRelease, delayParams.dryLevel,    delayParams.wetLevel};
    for (int s = 0; s < 9; ++s)
        params[s][slot] = t.settings[s];
    slotInstance<DelayInstance>(slot).gate = gateClosedLongAgo;
    delayClearHistory(slot);
    host.info.bytesPerSample = sizeof(Sample);
    FXBegProcess(slot);
    const std::vector<Sample> in = material<Sample>(t.material, d);
    Digest digest;
    uint32_t position = t.start;
    // Starts true when no edit is wanted, which keeps the branch below from running.
    bool edited = !t.editHalfway;
    for (uint32_t first = 0; first < trialFrames;) {
        // The edit falls between buffers, at the first one starting at frame 12000 or later: with
        // 10000-frame buffers that is frame 20000. A whole trial is drawn to supply one value,
        // which may equal the old one.
        if (!edited && first >= trialFrames / 2) {
            const Trial redrawn = drawTrial(d);
            const uint32_t which = d.below(9);
            params[which][slot] = redrawn.settings[which];
            edited = true;
        }
        const uint32_t wanted = t.bufferFrames ? t.bufferFrames : 1 + d.below(4096);
        // The last buffer is cut to what is left: a length of 10000 gives buffers of 10000, 10000
        // and 4000.
        const uint32_t count = wanted < trialFrames - first ? wanted : trialFrames - first;
        std::vector<Sample> buffer(in.begin() + 2 * size_t{first}, in.begin() + 2 * size_t{first + count});
        host.process(slot, buffer, position);
        for (Sample v : buffer)
            digest.add(static_cast<uint64_t>(static_cast<int64_t>(v)));
        first += count;
        position += count;
        // Skips 1 to 1199 frames in the position alone; the input goes on without a gap.
        if (t.jumps && d.below(5) == 0)
            position += 1 + 2 * d.below(600);
    }
    const DelayLinePair* lines = delayLinesOf(slot);
    // The full length of both lines counts, so a wrong entry shows even if no output sample has
    // read it yet.
    for (const double* line : lines->line)
        for (uint32_t i = 0; i < lines->length; ++i)
            digest.add(line[i]);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) {
            digest.add(slotInstance<DelayInstance>(slot).history.in[c][k]);
            digest.add(slotInstance<DelayInstance>(slot).history.out[c][k]);
        }
    const GateState& gate = slotInstance<DelayInstance>(slot).gate;
    // The cast to 32 bits keeps a negative value from spreading into the upper half, which holds
    // attacking.
    digest.add(static_cast<uint64_t>(gate.attacking) << 32 | static_cast<uint32_t>(gate.releasing));
    digest.add(gate.count);
    FXEndProcess(slot);
    return digest.h;
}

// What the exact routine rendered for each trial, in order.
constexpr uint64_t expected[trialCount] = {
#include "delay_digests.inc"
};

TEST(DelayDigests, EveryTrialRendersWhatTheExactRoutineRendered)
{
    Draws d{0x9e3779b9u};
    int differing = 0;
    std::string found;
    for (int i = 0; i < trialCount; ++i) {
        const Trial t = drawTrial(d);
        const uint64_t h = t.wide ? render<int32_t>(t, d) : render<int16_t>(t, d);
        char line[64];
        // Written as an array entry and gathered for matching trials too, so that a failure prints
        // the complete list in order.
        std::snprintf(line, sizeof line, "    0x%016llxu,\n", static_cast<unsigned long long>(h));
        found += line;
        // Each mismatch is counted, but only the first ten are described.
        if (h != expected[i] && ++differing <= 10)
            ADD_FAILURE() << "trial " << i << " (" << describe(t) << ") renders another result";
    }
    EXPECT_EQ(differing, 0) << "the digests found, in order:\n" << found;
}

}  // namespace

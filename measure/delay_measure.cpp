// The delay's figure: the impulse response, the filter's response, and the
// gate's level in and out.
#include "measure_parts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace measure {

namespace {

// Frames of the delay for sizing a pass; the echo itself is measured.
double delayFrames(const Setting& setting, double rate)
{
    // The delay time is in milliseconds: 500 ms at 48000 Hz gives 24000 frames.
    return std::max(0.0, setting.typed("delayTime") * rate / 1000);
}

// Sends a single full-scale frame through the delay and plots each output frame that isn't zero as
// a stem, level against time.
bool measureImpulse(const Setting& setting, double rate, Panel* panel, const RunPass& run, std::string* why)
{
    const double delay = delayFrames(setting, rate);
    const int repeats = 4;
    // Five and a quarter delay times, so the fifth echo still has room after it: 126000 frames for
    // a delay of 24000. With no delay a tenth of a second is enough.
    const uint32_t frames = static_cast<uint32_t>(delay > 0 ? delay * (repeats + 1) + delay / 4 : rate * 0.1);
    // The input is asked for in blocks, first being the block's place in the whole pass, so only
    // the block that starts at 0 carries the impulse. Frames are interleaved pairs, left and
    // right.
    const FillFrames impulse = [](uint32_t first, uint32_t count, int32_t* out) {
        std::fill(out, out + 2 * size_t(count), 0);
        if (first == 0)
            out[0] = out[1] = peak24;
    };
    std::vector<double> left;
    if (!collect(run, {"gateThreshold=off"}, frames, impulse, &left, nullptr, why))
        return false;
    const TimeUnit unit = timeUnitFor(frames, rate);
    Series response = series("impulse response", 0, Style::stems);
    double loudest = silentDb;
    // Zero frames are skipped: they have no finite level, and stems need none between the echoes.
    for (uint32_t n = 0; n < frames; ++n)
        if (left[n] != 0) {
            response.x.push_back(n * unit.perFrame);
            response.y.push_back(levelDb(std::fabs(left[n]), peak24));
            loudest = std::max(loudest, response.y.back());
        }
    panel->id = "impulse";
    panel->title = "Impulse response (gate off for this measurement)";
    // A little room before frame 0 keeps the dry impulse off the frame.
    panel->x = {unit.label, -0.01 * frames * unit.perFrame, frames * unit.perFrame};
    // The top is at least 6 dB and moves up when echoes come out louder than the impulse.
    panel->y = {"level (dB re the impulse)", -120, std::max(6.0, roundedUp(loudest + 1, 6))};
    panel->series = {response};
    if (delay > 0) {
        // Frame 0 holds the dry impulse, so the search for the echo starts behind it. An echo
        // found at frame 24000 reads as 500.00 ms at 48000 Hz.
        uint32_t first = 1;
        while (first < frames && left[first] == 0)
            ++first;
        if (first < frames) {
            panel->marks.push_back({true, first * unit.perFrame,
                                    "first echo: frame " + std::to_string(first) + ", " +
                                        format("%.2f", first * 1000.0 / rate) + " ms"});
            panel->values.push_back({"first echo (frames)", double(first)});
        } else {
            panel->notes.push_back("no echo within " + std::to_string(repeats) + " delay times");
        }
    } else {
        panel->notes.push_back("delay time 0: the gate and the filter alone, at the wet level");
    }
    panel->notes.push_back("impulse of 0 dBFS at frame 0; feedback " + withMinus(format("%g", setting.typed("feedback"))) +
                           " %");
    return true;
}

// Plots the magnitude of the loop's filter by sending an impulse with the feedback at 0, cutting
// the output at the first echo and reading single frequencies from the rest with dftMagnitude.
bool measureFilter(const Setting& setting, double rate, Panel* panel, const RunPass& run, std::string* why)
{
    // Without feedback the line carries one pass of the filter, whole: the
    // output from the first echo on is the filter's impulse response.
    const double delay = delayFrames(setting, rate);
    const uint32_t tail = powerOfTwoAtLeast(rate * 0.75);
    // The delay comes on top of the tail, so that at least three quarters of a second of response
    // remain after the echo begins.
    const uint32_t frames = static_cast<uint32_t>(delay) + 1 + tail;
    const FillFrames impulse = [](uint32_t first, uint32_t count, int32_t* out) {
        std::fill(out, out + 2 * size_t(count), 0);
        if (first == 0)
            out[0] = out[1] = peak24;
    };
    std::vector<double> left;
    if (!collect(run, {"gateThreshold=off", "feedback=0", "dryLevel=-inf", "wetLevel=0"}, frames, impulse, &left,
                 nullptr, why))
        return false;
    // Frame 0 holds what is left of the dry impulse at -100 dB.
    size_t start = delay > 0 ? 1 : 0;
    while (start < left.size() && left[start] == 0)
        ++start;
    // An output of nothing but zeros leaves start at the end and count at 0, and the magnitudes
    // then come out as 0. The min keeps the pointer in range should left be empty.
    const double* response = left.data() + std::min(start, left.size());
    const size_t count = left.size() - std::min(start, left.size());

    // Stays under half the rate: 20000 Hz at a rate of 48000, but 15680 Hz at 32000.
    const double topHz = std::min(20000.0, rate * 0.49);
    Series magnitude = series("magnitude", 0);
    // Starting both at 0 keeps the 0 dB line within the axis.
    double lowest = 0, highest = 0;
    for (int i = 0; i <= 300; ++i) {
        // Equal steps on the log axis: with a top of 20000 Hz, point 0 is 10 Hz, point 150 about
        // 447 Hz and point 300 the top.
        const double f = 10 * std::pow(topHz / 10, i / 300.0);
        magnitude.x.push_back(f);
        // Relative to the impulse's own height, so a loop that passes it unchanged reads 0 dB.
        magnitude.y.push_back(levelDb(dftMagnitude(response, count, f, rate), peak24));
        lowest = std::min(lowest, magnitude.y.back());
        highest = std::max(highest, magnitude.y.back());
    }
    const int type = setting.stored("eqType");
    const double cutoff = setting.typed("eqFreq");
    panel->id = "filter";
    panel->title = type == 0 ? "Feedback filter: none" : type == 1 ? "Feedback filter: lowpass" : "Feedback filter: highpass";
    panel->x = {"frequency (Hz)", 10, topHz, Scale::log};
    panel->x.kilo = true;
    // The lower edge stays between -90 and -30 dB: a flat response isn't blown up to fill the
    // panel, and a steep one doesn't squeeze its passband.
    panel->y = {"magnitude (dB)", std::clamp(roundedDown(lowest, 10), -90.0, -30.0),
                std::max(6.0, roundedUp(highest + 1, 6))};
    panel->series = {magnitude};
    // The key goes under the passband, which is on the left for a lowpass, on the right for a
    // highpass.
    panel->key = type == 1 ? Corner::lowerLeft : Corner::lowerRight;
    if (type != 0) {
        // A magnitude is read only inside the figure's band: beyond half the
        // rate a frequency's magnitude is that of its alias, and the delay
        // holds such a cutoff at the highest whole hertz below half the rate.
        const std::string asSet = "cutoff " + format("%g", cutoff) + " Hz";
        // The ceil matters at odd rates: 11025 Hz has its half at 5512.5, which gives 5512; 48000
        // gives 23999.
        if (2 * cutoff >= rate) {
            panel->notes.push_back(asSet + " is at or above half the rate: held at " +
                                   format("%g", std::ceil(rate / 2) - 1) + " Hz");
        } else if (cutoff < 1) {
            panel->notes.push_back(withMinus(asSet) + " is at or below 0 Hz: held at 1 Hz");
        } else if (cutoff < panel->x.lowest || cutoff > panel->x.highest) {
            // Such as 22000 Hz at a rate of 48000: below half the rate, but past the figure's
            // 20000.
            panel->notes.push_back(asSet + ", outside the figure's band");
        } else {
            const double atCutoff = levelDb(dftMagnitude(response, count, cutoff, rate), peak24);
            panel->marks.push_back({true, cutoff, asSet});
            panel->values.push_back({"magnitude at the cutoff (dB)", atCutoff});
            panel->notes.push_back(withMinus(format("%.2f", atCutoff)) + " dB at " + format("%g", cutoff) + " Hz");
        }
        panel->marks.push_back({false, -3, withMinus("-3 dB")});
    }
    panel->notes.push_back("from one pass through the loop, feedback 0");
    return true;
}

// Plays a quiet tone with a loud burst in it and divides output by input frame by frame, which
// gives the gate's gain over time and the moments it is fully open and closed again.
bool measureGate(const Setting& setting, double rate, Panel* panel, const RunPass& run, std::string* why)
{
    panel->id = "gate";
    panel->title = "Gate on a burst";
    const int threshold = setting.stored("gateThreshold");
    const double thresholdDb = setting.typed("gateThreshold");
    const double attack = std::max(1.0, setting.typed("gateAttack")), release = std::max(1.0, setting.typed("gateRelease"));
    // A quiet tone below the trigger level throughout, so that the gain can
    // be read at every frame, and a burst 12 dB over it in the middle.
    const double trigger = std::pow(10.0, thresholdDb / 20) * fullScale24;
    // A quarter of the trigger level, about 12 dB below it. It is at least 1, because the gain is
    // found by dividing by it.
    const int32_t quiet = static_cast<int32_t>(std::max(1.0, std::min(trigger / 4, double(peak24) / 4)));
    // Four times the trigger level, capped at the largest sample: at a threshold of -6 dB the cap
    // holds, and the burst is only about 6 dB over.
    const int32_t loud = static_cast<int32_t>(std::min(double(peak24), trigger * 4));
    const uint32_t lead = 2048;
    // At least 0.2 s or three attack times, in whole blocks of 1024: 9600 frames at 48000 Hz
    // become 10240. An attack of 100 ms asks for 14400 and gets 15360.
    const uint32_t burst = static_cast<uint32_t>(std::ceil(std::max(0.2, attack * 0.003) * rate / 1024) * 1024);
    // Two release times and 4096 frames more follow the burst, to let the gate close.
    const uint32_t frames = lead + burst + static_cast<uint32_t>(release * 0.002 * rate) + 4096;
    const TimeUnit unit = timeUnitFor(frames, rate);
    panel->x = {unit.label, 0, frames * unit.perFrame};
    panel->y = {"gain", 0, 1.1};
    // With the gate off no pass is run; the panel keeps its axes and says so in a note, and this
    // counts as success.
    if (threshold <= 0) {
        panel->notes.push_back("gate off: all of the input enters the delay");
        return true;
    }
    // Works from the frame's place in the whole pass, so a burst that spans several blocks stays
    // in one piece.
    const FillFrames fill = [&](uint32_t first, uint32_t count, int32_t* out) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = first + i;
            out[2 * i] = out[2 * i + 1] = n >= lead && n < lead + burst ? loud : quiet;
        }
    };
    std::vector<double> left;
    // Without delay or filter each output frame lines up with its own input frame, which the
    // division below relies on.
    if (!collect(run, {"delayTime=0", "eqType=off", "wetLevel=0"}, frames, fill, &left, nullptr, why))
        return false;
    Series gain = series("gate gain", 2);
    // Thins the curve to some 4000 points; the last frame is plotted in any case. The opening and
    // closing are still looked for at every frame.
    const uint32_t step = std::max<uint32_t>(1, frames / 4000);
    // 0 means not found, which can't clash with a real frame, as both are looked for from lead on.
    uint32_t opened = 0, closed = 0;
    for (uint32_t n = 0; n < frames; ++n) {
        const double g = left[n] / (n >= lead && n < lead + burst ? loud : quiet);
        if (!opened && n >= lead && g >= 0.999)
            opened = n;
        if (!closed && n >= lead + burst && g <= 0.001)
            closed = n;
        if (n % step == 0 || n + 1 == frames) {
            gain.x.push_back(n * unit.perFrame);
            gain.y.push_back(g);
        }
    }
    panel->series = {gain};
    panel->marks.push_back({true, lead * unit.perFrame, "burst " + withMinus(format("%.1f", levelDb(loud, fullScale24))) + " dBFS"});
    panel->marks.push_back({true, (lead + burst) * unit.perFrame, "burst ends"});
    panel->notes.push_back(withMinus("threshold " + format("%g", thresholdDb) + " dB, quiet tone " +
                                     format("%.1f", levelDb(quiet, fullScale24)) + " dBFS"));
    // The cap at the largest sample can leave the burst at or below the trigger.
    if (loud <= trigger)
        panel->notes.push_back("no 24-bit signal exceeds the threshold: the gate stays closed");
    if (opened) {
        // Counted from the burst's start: opened at frame 2528 is 480 frames in, or 10 ms at 48000
        // Hz.
        panel->values.push_back({"fully open after (ms)", (opened - lead) * 1000.0 / rate});
        panel->notes.push_back("fully open " + format("%.1f", (opened - lead) * 1000.0 / rate) + " ms into the burst");
    }
    if (closed) {
        panel->values.push_back({"closed after (ms)", (closed - lead - burst) * 1000.0 / rate});
        panel->notes.push_back("closed " + format("%.1f", (closed - lead - burst) * 1000.0 / rate) + " ms after it");
    }
    return true;
}

}  // namespace

// Measures the three panels in turn and stops at the first that fails. The figure is filled only
// when all have succeeded, so a failure leaves it untouched.
bool measureDelay(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                  std::string* why)
{
    Panel impulse, filter, gate;
    const double rate = context.sampleRate;
    if (!measureImpulse(setting, rate, &impulse, run, why) || !measureFilter(setting, rate, &filter, run, why) ||
        !measureGate(setting, rate, &gate, run, why))
        return false;
    // The impulse response takes the whole upper row; the filter and the gate share the lower one.
    impulse.columnSpan = 2;
    filter.row = gate.row = 1;
    gate.column = 1;
    figure->columns = figure->rows = 2;
    figure->panels = {impulse, filter, gate};
    return true;
}

}  // namespace measure

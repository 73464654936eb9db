/*
 * Turns the setting of an effect into a figure by sending test signals through it and analysing
 * what comes back. measureFigure writes the headings and hands over to the function for the kind
 * of effect. That function makes a signal as a FillFrames callback, lets `run` pass it through
 * with some parameters overridden, and reduces the output to series, marks, notes and values. The
 * callbacks compute each sample from its absolute frame number, so the signal does not depend on
 * how a pass is cut into blocks. A pass that fails ends the measurement with false.
 */
#include "plot/plotmeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

namespace fxrack {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int32_t peak24 = 8388607;  // the largest 24-bit sample
// A finite floor, so that silence can be compared and plotted like other levels where a logarithm
// would give minus infinity.
constexpr double silentDb = -200;    // the level given to a zero sample

// Names are compared whole and exactly, including case and the slashes.
const struct {
    const char* effectName;
    EffectKind kind;
} kinds[] = {
    {"Delay/Filter/Gate", EffectKind::delay},
    {"Tape/Tube Saturation", EffectKind::saturation},
    {"Tremolo/Autopan", EffectKind::tremolo},
    {"Ring Modulator", EffectKind::ringmod},
};

// The pattern must hold exactly one conversion for a double. Text beyond 95 characters is cut off.
std::string format(const char* pattern, double value)
{
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Minus signs as a reader expects them in a label.
std::string withMinus(std::string text)
{
    // The replacement is three bytes long in UTF-8, so the search resumes behind it. Every hyphen
    // is replaced, also one inside a word, which is why callers convert only the part of a label
    // that holds a number.
    for (size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 3))
        text.replace(at, 1, "\xe2\x88\x92");
    return text;
}

// Half the reference gives -6.02 dB. The sign must be removed by the caller, because negative
// magnitudes count as silence.
double levelDb(double magnitude, double reference)
{
    return magnitude > 0 ? 20 * std::log10(magnitude / reference) : silentDb;
}

// Gives the lengths that fft needs, from 1024 to 4194304. For example 16800 frames become 32768. A
// request above the upper limit gets the limit, fewer frames than it asked for.
uint32_t powerOfTwoAtLeast(double frames)
{
    uint32_t n = 1024;
    while (n < frames && n < (1u << 22))
        n <<= 1;
    return n;
}

// Rounds `v` up (or down) to a multiple of `step`.
double roundedUp(double v, double step) { return std::ceil(v / step - 1e-9) * step; }
// The small allowance keeps a value that is a multiple of the step, but for rounding error, from
// moving on by a whole step. With step 10, -43 goes down to -50 and up to -40.
double roundedDown(double v, double step) { return std::floor(v / step + 1e-9) * step; }

// Time axes in milliseconds up to two seconds, in seconds beyond.
struct TimeUnit {
    // Multiplies a frame number to give its place on the time axis.
    double perFrame;
    const char* label;
    const char* symbol;
};
TimeUnit timeUnitFor(double frames, double rate)
{
    // At 48000 frames per second a pass of 96000 frames lasts exactly two seconds and is still
    // shown in milliseconds.
    if (frames / rate <= 2.0)
        return {1000.0 / rate, "time (ms)", "ms"};
    return {1.0 / rate, "time (s)", "s"};
}

// A forward radix-2 transform in place, without scaling. The size must be a power of two;
// spectrumDb does the scaling by the window's sum.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the values in bit-reversed order, with j counting as the mirror image of i. For n = 8
    // index 1 (001) changes places with 4 (100). The test i < j swaps each pair once; a second
    // swap would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into whole ones, doubling the length each round. Each
    // factor is computed from its angle directly, so rounding errors do not build up along a chain
    // of products.
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2 * pi / double(length);
        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, angle * double(k));
                const std::complex<double> u = a[start + k], v = a[start + k + length / 2] * w;
                a[start + k] = u + v;
                a[start + k + length / 2] = u - v;
            }
    }
}

// One pass collected whole, left and right as doubles.
bool collect(const RunPass& run, const std::vector<std::string>& changes, uint32_t frames, const FillFrames& fill,
             std::vector<double>* left, std::vector<double>* right, std::string* why)
{
    // Starting from zeros means that frames for which `take` is not called read as silence.
    // Samples keep their 24-bit integer scale, so callers divide by fullScale24 or peak24. A null
    // `right` skips that channel.
    left->assign(frames, 0);
    if (right)
        right->assign(frames, 0);
    const TakeFrames take = [&](uint32_t first, uint32_t count, const int32_t* out) {
        for (uint32_t i = 0; i < count; ++i) {
            (*left)[first + i] = out[2 * i];
            if (right)
                (*right)[first + i] = out[2 * i + 1];
        }
    };
    // Both callbacks refer to locals and to the caller's data, so `run` must be finished with them
    // when it returns.
    return run(changes, frames, fill, take, why);
}

FillFrames constantFill(int32_t value)
{
    // A frame is two interleaved samples, hence twice the count.
    return [value](uint32_t, uint32_t count, int32_t* frames) { std::fill(frames, frames + 2 * size_t(count), value); };
}

Series series(const std::string& name, int colour, Style style = Style::line, bool dashed = false)
{
    Series s;
    s.name = name;
    s.colour = colour;
    s.style = style;
    s.dashed = dashed;
    return s;
}

// ---- saturation

struct Curve {
    int satType;
    const char* name;
    // Parameters overridden for this pass only; an empty list measures the setting as it stands.
    std::vector<std::string> changes;
};

bool measureSaturation(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                       std::string* why)
{
    const double rate = context.sampleRate;
    std::vector<Curve> curves;
    // With a chosen curve the setting is measured as it is and labelled by its stored type.
    // Otherwise both curves are forced in turn, so that the figure compares them.
    if (setting.curveChosen) {
        const int type = setting.stored("satType");
        curves.push_back({type, type == 1 ? "tape" : "tube", {}});
    } else {
        curves.push_back({1, "tape", {"satType=tape"}});
        curves.push_back({2, "tube", {"satType=tube"}});
    }

    // A staircase of levels, one frame each (the curve has no memory),
    // positive on the left and negative on the right, then a loud sine.
    const double threshold = setting.typed("satThreshold");
    // The curve starts at least 20 dB below the threshold and at -40 dB or lower. A threshold of
    // -30 gives -50; one of -12 gives -32, rounded to -40.
    const double quietest = std::min(-40.0, roundedDown(threshold - 20, 10));
    std::vector<int32_t> steps;
    // Counts in fifths of a decibel, so dividing by 100 is dividing decibels by 20. From -40 dB
    // there are 201 steps, the first at a hundredth of full scale. The last is exactly 0 dB and is
    // limited to the largest sample.
    for (int fifths = int(quietest * 5); fifths <= 0; ++fifths)
        steps.push_back(std::min(peak24, static_cast<int32_t>(std::pow(10.0, fifths / 100.0) * fullScale24)));
    const uint32_t stepCount = static_cast<uint32_t>(steps.size());
    const uint32_t sineFrames = powerOfTwoAtLeast(rate * 0.35);
    // Moves the tone to the nearest whole bin so that it fits the transform without a break. At a
    // rate of 48000 there are 32768 frames, 1000 Hz falls on bin 682.67, and bin 683 gives 1000.49
    // Hz.
    const uint32_t sineBin = static_cast<uint32_t>(std::lround(1000.0 * sineFrames / rate));
    const double sineHz = sineBin * rate / sineFrames;
    const FillFrames fill = [&](uint32_t first, uint32_t count, int32_t* frames) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = first + i;
            if (n < stepCount) {
                frames[2 * i] = steps[n];
                frames[2 * i + 1] = -steps[n];
            } else {
                // The remainder is taken in integers, so the angle stays below one turn and loses
                // no precision late in the pass.
                const double phase = 2 * pi * double(uint64_t(sineBin) * (n - stepCount) % sineFrames) / sineFrames;
                frames[2 * i] = frames[2 * i + 1] = static_cast<int32_t>(std::lround(peak24 * std::sin(phase)));
            }
        }
    };

    Panel transfer;
    transfer.id = "transfer";
    transfer.title = "Static transfer curve";
    transfer.x = {"input level (dBFS)", quietest, 0};
    transfer.key = Corner::lowerRight;
    Panel spectrum;
    spectrum.id = "spectrum";
    spectrum.title = "Spectrum of a " + format("%.0f", sineHz) + " Hz sine at 0 dBFS";
    // Leaves room for ten harmonics and half a step more, unless half the sample rate comes first.
    const double topHz = std::min(rate / 2, 10.5 * sineHz);
    spectrum.x = {"frequency (Hz)", 0, topHz};
    spectrum.x.kilo = true;
    spectrum.column = 1;

    // The straight diagonal of an effect that changes nothing, as a reference for the bend of the
    // measured curves.
    Series unchanged = series("unchanged", 5, Style::line, true);
    for (int32_t v : steps) {
        unchanged.x.push_back(levelDb(v, fullScale24));
        unchanged.y.push_back(levelDb(v, fullScale24));
    }
    transfer.series.push_back(unchanged);

    double lowestOut = transfer.x.lowest, highestOut = 0, loudestSpectrum = 0;
    std::vector<std::vector<double>> positives;
    for (size_t c = 0; c < curves.size(); ++c) {
        const Curve& curve = curves[c];
        std::vector<double> left, right;
        if (!collect(run, curve.changes, stepCount + sineFrames, fill, &left, &right, why))
            return false;
        Series positive = series(std::string(curve.name) + ": positive half-wave", int(c));
        Series negative = series(std::string(curve.name) + ": negative half-wave", int(c), Style::line, true);
        for (uint32_t i = 0; i < stepCount; ++i) {
            const double in = levelDb(steps[i], fullScale24);
            // Both channels are compared by magnitude, so the negative staircase on the right can
            // be laid over the positive one on the left.
            const double outPositive = levelDb(std::fabs(left[i]), fullScale24);
            const double outNegative = levelDb(std::fabs(right[i]), fullScale24);
            positive.x.push_back(in);
            positive.y.push_back(outPositive);
            negative.x.push_back(in);
            negative.y.push_back(outNegative);
            lowestOut = std::min({lowestOut, outPositive, outNegative});
            highestOut = std::max({highestOut, outPositive, outNegative});
        }
        // The staircase ends at 0 dBFS, so the last point is the output for full scale.
        transfer.values.push_back({std::string(curve.name) + " output at 0 dBFS positive (dBFS)", positive.y.back()});
        transfer.values.push_back({std::string(curve.name) + " output at 0 dBFS negative (dBFS)", negative.y.back()});
        positives.push_back(positive.y);
        transfer.series.push_back(positive);
        transfer.series.push_back(negative);

        // The sine begins right after the staircase; from there on the pass holds exactly
        // sineFrames values, a power of two.
        const std::vector<double> sine(left.begin() + stepCount, left.end());
        // The sine repeats exactly in the transform's length: no window.
        const std::vector<double> levels = spectrumDb(sine, fullScale24, Window::none);
        const double binHz = rate / sineFrames;
        Series line = series(std::string(curve.name) + " spectrum", int(c));
        for (size_t k = 0; k < levels.size() && k * binHz <= topHz; ++k) {
            line.x.push_back(k * binHz);
            line.y.push_back(levels[k]);
        }
        // Each harmonic's level: the largest bin within two of its own.
        Series harmonics = series(std::string(curve.name) + " harmonics", int(c), Style::dots);
        // The dots repeat what the line shows in the same colour, so they need no entry of their
        // own in the key.
        harmonics.legend = false;
        for (uint32_t h = 1; h <= 10 && h * sineHz < rate / 2; ++h) {
            // The fundamental lies about 350 bins up or higher, because the sine lasts at least
            // 0.35 seconds, so going two bins down does not wrap below zero.
            const size_t centre = h * sineBin;
            double level = silentDb;
            for (size_t k = centre - 2; k <= centre + 2 && k < levels.size(); ++k)
                level = std::max(level, levels[k]);
            harmonics.x.push_back(h * sineHz);
            harmonics.y.push_back(level);
            loudestSpectrum = std::max(loudestSpectrum, level);
            // The first harmonic entered is the fundamental. With it at -3 dB and the third at -23
            // dB the value reported is 20.
            if (h == 2 || h == 3)
                spectrum.values.push_back(
                    {std::string(curve.name) + " harmonic " + std::to_string(h) + " (dB below the fundamental)",
                     harmonics.y.front() - level});
        }
        spectrum.series.push_back(line);
        spectrum.series.push_back(harmonics);
    }
    // The curves' positive halves lie over each other: say so when measured so.
    if (positives.size() == 2) {
        // The largest gap between the two curves over all steps, in decibels. Below 0.01 dB the
        // lines cannot be told apart in the figure.
        double apart = 0;
        for (size_t i = 0; i < stepCount; ++i)
            apart = std::max(apart, std::fabs(positives[0][i] - positives[1][i]));
        if (apart < 0.01)
            transfer.notes.push_back("tape and tube bend the positive half-wave alike");
    }
    // Samples are cut to whole numbers, so the quietest one lies a trace under its nominal level.
    // The 0.01 keeps that from opening ten more decibels: -40.0001 still gives -40. Silent output
    // at -200 dB is held to an axis bottom of -120.
    transfer.y = {"output level (dBFS)", std::max(-120.0, roundedDown(lowestOut + 0.01, 10)),
                  roundedUp(highestOut + 0.1, 6)};
    transfer.marks.push_back({true, threshold, withMinus("threshold " + format("%g", threshold) + " dB")});
    transfer.marks.push_back({false, 0, "full scale"});
    transfer.values.push_back({"threshold (dBFS)", threshold});

    spectrum.y = {"level (dBFS)", -150, roundedUp(loudestSpectrum + 1, 10)};
    // Starts at 2 because the note below the marks' list explains f itself.
    for (uint32_t h = 2; h <= 10 && h * sineHz < topHz; ++h)
        spectrum.marks.push_back({true, h * sineHz, std::to_string(h) + "f"});
    spectrum.notes.push_back("f = " + format("%.1f", sineHz) + " Hz; n f marks its harmonics");

    figure->columns = 2;
    figure->panels.push_back(transfer);
    figure->panels.push_back(spectrum);
    return true;
}

// ---- tremolo/autopan

bool measureTremolo(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                    std::string* why)
{
    const double rate = context.sampleRate;
    const double speed = setting.typed("modSpeed");
    Panel panel;
    panel.id = "gain";
    double periodFrames = rate / speed;
    // Catches zero, negative and undefined speeds, for which the division above gives no usable
    // period. One second then stands for the period, so two seconds are measured.
    if (!(speed > 0)) {
        periodFrames = rate;
        panel.notes.push_back("no LFO speed above 0: the gain does not move");
    }
    // Two periods, limited to 40 million frames for very slow speeds, which also keeps the number
    // within 32 bits.
    const uint32_t frames = static_cast<uint32_t>(std::min(2 * periodFrames, 40e6));
    // Thins the curve to about 4000 points. At 5 Hz and 48000 frames per second there are 19200
    // frames, so every fourth is drawn.
    const uint32_t step = std::max<uint32_t>(1, frames / 4000);
    const TimeUnit unit = timeUnitFor(frames, rate);

    Series left = series("left gain", 0), right = series("right gain", 1, Style::line, true);
    // Start beyond any gain to be expected, so that the first frame replaces them.
    double lowest[2] = {1e9, 1e9}, highest[2] = {-1e9, -1e9};
    const TakeFrames take = [&](uint32_t first, uint32_t count, const int32_t* out) {
        for (uint32_t i = 0; i < count; ++i) {
            // The input is a constant peak24, so output divided by peak24 is the gain at that
            // frame.
            const double gains[2] = {out[2 * i] / double(peak24), out[2 * i + 1] / double(peak24)};
            for (int c = 0; c < 2; ++c) {
                lowest[c] = std::min(lowest[c], gains[c]);
                highest[c] = std::max(highest[c], gains[c]);
            }
            const uint32_t n = first + i;
            // The extremes above look at every frame, while the curve keeps only some, so the
            // reported minimum and maximum do not depend on the thinning. The last frame is kept
            // too, so that the curve reaches the end of the axis.
            if (n % step == 0 || n + 1 == frames) {
                left.x.push_back(n * unit.perFrame);
                left.y.push_back(gains[0]);
                right.x.push_back(n * unit.perFrame);
                right.y.push_back(gains[1]);
            }
        }
    };
    // Works on the output as it arrives and does not collect it, which saves memory when a slow
    // LFO needs tens of millions of frames.
    if (!run({}, frames, constantFill(peak24), take, why))
        return false;

    panel.title = "Gain of each channel over two LFO periods";
    panel.x = {unit.label, 0, frames * unit.perFrame};
    // The axis reaches at least 1.05, so a small movement near full gain is not blown up to fill
    // the panel.
    panel.y = {"gain", 0, std::max(1.0, std::max(highest[0], highest[1])) * 1.05};
    panel.series = {left, right};
    if (speed > 0) {
        panel.marks.push_back({true, periodFrames * unit.perFrame,
                               "one period, " + format("%.4g", periodFrames * unit.perFrame) + " " + unit.symbol});
        panel.values.push_back({"period (ms)", periodFrames * 1000 / rate});
    }
    panel.values.push_back({"left gain minimum", lowest[0]});
    panel.values.push_back({"left gain maximum", highest[0]});
    panel.values.push_back({"right gain minimum", lowest[1]});
    panel.values.push_back({"right gain maximum", highest[1]});
    panel.notes.push_back("left " + format("%.3f", lowest[0]) + " to " + format("%.3f", highest[0]) + ", right " +
                          format("%.3f", lowest[1]) + " to " + format("%.3f", highest[1]));
    figure->panels.push_back(panel);
    return true;
}

// ---- ring modulator

double folded(double frequency, double rate)
{
    // Gives the place where a frequency appears after sampling. At a rate of 48000, 30000 shows at
    // 18000, 50000 at 2000 and -500 at 500.
    frequency = std::fmod(std::fabs(frequency), rate);
    return frequency > rate / 2 ? rate - frequency : frequency;
}

bool measureRingmod(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                    std::string* why)
{
    const double rate = context.sampleRate;
    const double carrier = setting.typed("ringFreq");
    const double sweep = setting.typed("lfoDepth") / 100;
    // An input tone whose marks stay apart from the carrier's.
    double tone = 1000;
    // Input, carrier, difference and sum should lie at least 150 Hz from each other. For a carrier
    // of 440 Hz, 1000 fails because 440 and 560 are only 120 apart, while 1300 gives 440, 860,
    // 1300 and 1740 and is taken. If no candidate fits, the last one stays. A carrier of 0 accepts
    // the first.
    for (double candidate : {1000.0, 1300.0, 1700.0, 2300.0}) {
        tone = candidate;
        const double places[] = {candidate, carrier, std::fabs(candidate - carrier), candidate + carrier};
        bool apart = true;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                apart = apart && (carrier == 0 || std::fabs(places[i] - places[j]) >= 150);
        if (apart)
            break;
    }
    // Keeps the input tone well below half the sample rate when that rate is low.
    tone = std::min(tone, rate / 4);
    const uint32_t frames = powerOfTwoAtLeast(rate * 0.7);
    const FillFrames fill = [&](uint32_t first, uint32_t count, int32_t* out) {
        // Half the peak is about -6 dB, the level named in the panel's title.
        for (uint32_t i = 0; i < count; ++i)
            out[2 * i] = out[2 * i + 1] =
                static_cast<int32_t>(std::lround(0.5 * peak24 * std::sin(2 * pi * tone * (first + i) / rate)));
    };
    std::vector<double> left;
    if (!collect(run, {}, frames, fill, &left, nullptr, why))
        return false;
    // The tone and its sidebands need not fall on whole bins, so a window is needed here to keep
    // their energy from spreading over the spectrum.
    const std::vector<double> levels = spectrumDb(left, fullScale24, Window::blackmanHarris);
    const double binHz = rate / frames;

    Panel panel;
    panel.id = "spectrum";
    panel.title = "Spectrum of a " + format("%.0f", tone) + " Hz sine at " + withMinus("-6") + " dBFS through it";
    // The highest sum the sweeping carrier reaches. With a tone of 1300, a carrier of 440 and a
    // sweep of 0.5 it is 1960; a quarter more is 2450, and the axis ends at 2500.
    const double reach = tone + carrier * (1 + sweep);
    const double topHz = std::min(rate / 2, roundedUp(std::max(2000.0, reach * 1.25), 500));
    panel.x = {"frequency (Hz)", 0, topHz};
    panel.x.kilo = true;
    Series line = series("output spectrum", 0);
    for (size_t k = 0; k < levels.size() && k * binHz <= topHz; ++k) {
        line.x.push_back(k * binHz);
        line.y.push_back(levels[k]);
    }
    const double loudest = *std::max_element(levels.begin(), levels.end());
    Series peaks = series("peaks", 3, Style::dots);
    // Looks for up to eight peaks within 80 dB of the loudest, but not below -120 dB, so that the
    // noise floor gets no dots.
    for (const Peak& p : spectrumPeaks(levels, binHz, std::max(-120.0, loudest - 80), 8)) {
        peaks.x.push_back(p.frequency);
        peaks.y.push_back(p.level);
    }
    panel.series = {line, peaks};
    panel.y = {"level (dBFS)", -150, 10};
    panel.marks.push_back({true, tone, "input " + format("%g", tone) + " Hz"});
    // These marks come from the setting, not from the output, and show where the products are
    // expected. They are drawn at the folded frequency, while the label names the unfolded one.
    if (carrier > 0) {
        panel.marks.push_back({true, folded(carrier, rate), "carrier " + format("%g", carrier) + " Hz"});
        panel.marks.push_back({true, folded(tone - carrier, rate), withMinus("f-c ") + format("%g", std::fabs(tone - carrier)) + " Hz"});
        panel.marks.push_back({true, folded(tone + carrier, rate), "f+c " + format("%g", tone + carrier) + " Hz"});
    } else {
        panel.notes.push_back("the carrier is at 0 Hz: a steady gain, no sidebands");
    }
    // A depth of 50 % on a carrier of 440 Hz is reported as 220 to 660 Hz.
    if (sweep > 0 && carrier > 0)
        panel.notes.push_back("the LFO sweeps the carrier from " + format("%.0f", carrier * (1 - sweep)) + " to " +
                              format("%.0f", carrier * (1 + sweep)) + " Hz");
    panel.values.push_back({"input frequency (Hz)", tone});
    panel.values.push_back({"carrier frequency (Hz)", carrier});
    figure->panels.push_back(panel);
    return true;
}

// ---- delay/filter/gate

// Frames of the delay for sizing a pass; the echo itself is measured.
double delayFrames(const Setting& setting, double rate)
{
    // 250 ms at 48000 frames per second are 12000 frames; a negative time counts as none.
    return std::max(0.0, setting.typed("delayTime") * rate / 1000);
}

bool measureImpulse(const Setting& setting, double rate, Panel* panel, const RunPass& run, std::string* why)
{
    const double delay = delayFrames(setting, rate);
    const int repeats = 4;
    // Five and a quarter delay times, so that the last echo wanted is well inside the pass: a
    // delay of 12000 frames gives 63000. Without a delay a tenth of a second is enough.
    const uint32_t frames = static_cast<uint32_t>(delay > 0 ? delay * (repeats + 1) + delay / 4 : rate * 0.1);
    // Clears each block and sets the one loud frame only in the block that begins the pass.
    const FillFrames impulse = [](uint32_t first, uint32_t count, int32_t* out) {
        std::fill(out, out + 2 * size_t(count), 0);
        if (first == 0)
            out[0] = out[1] = peak24;
    };
    std::vector<double> left;
    // The gate is forced off so that it cannot swallow or reshape a signal one frame long.
    if (!collect(run, {"gateThreshold=off"}, frames, impulse, &left, nullptr, why))
        return false;
    const TimeUnit unit = timeUnitFor(frames, rate);
    Series response = series("impulse response", 0, Style::stems);
    double loudest = silentDb;
    // Only frames that are not zero become stems, which keeps the series small between echoes.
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
    panel->y = {"level (dB re the impulse)", -120, std::max(6.0, roundedUp(loudest + 1, 6))};
    panel->series = {response};
    if (delay > 0) {
        // Frame 0 is left out because the dry impulse sits there. The first output after it that
        // is not zero is taken as the echo, so the mark shows the measured delay, not the typed
        // one.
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

bool measureFilter(const Setting& setting, double rate, Panel* panel, const RunPass& run, std::string* why)
{
    // Without feedback the line carries one pass of the filter, whole: the
    // output from the first echo on is the filter's impulse response.
    const double delay = delayFrames(setting, rate);
    const uint32_t tail = powerOfTwoAtLeast(rate * 0.75);
    // The delay is cut to whole frames, and the extra frame leaves the tail its full length all
    // the same.
    const uint32_t frames = static_cast<uint32_t>(delay) + 1 + tail;
    const FillFrames impulse = [](uint32_t first, uint32_t count, int32_t* out) {
        std::fill(out, out + 2 * size_t(count), 0);
        if (first == 0)
            out[0] = out[1] = peak24;
    };
    std::vector<double> left;
    // Feedback 0 leaves a single pass through the filter, and the lowest dry level with the wet
    // one at 0 dB leaves its output nearly alone.
    if (!collect(run, {"gateThreshold=off", "feedback=0", "dryLevel=-inf", "wetLevel=0"}, frames, impulse, &left,
                 nullptr, why))
        return false;
    // Frame 0 holds what is left of the dry impulse at -100 dB.
    size_t start = delay > 0 ? 1 : 0;
    // Dropping the silence in front shifts the response in time, which changes its phase but not
    // its magnitude.
    while (start < left.size() && left[start] == 0)
        ++start;
    // If the output is all zero, the count becomes 0 and the pointer stands at the end without
    // being read; each magnitude is then 0 and its level silentDb.
    const double* response = left.data() + std::min(start, left.size());
    const size_t count = left.size() - std::min(start, left.size());

    const double topHz = std::min(20000.0, rate * 0.49);
    Series magnitude = series("magnitude", 0);
    double lowest = 0, highest = 0;
    for (int i = 0; i <= 300; ++i) {
        // Spaces 301 frequencies evenly on the logarithmic axis. With a top of 20000 Hz the middle
        // one, i = 150, is 10 * sqrt(2000), about 447 Hz.
        const double f = 10 * std::pow(topHz / 10, i / 300.0);
        magnitude.x.push_back(f);
        // The impulse had the height peak24, so against that reference a filter that passes
        // everything unchanged reads 0 dB.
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
    // The bottom follows the curve only between -90 and -30: a lowest value of -43 gives -50, one
    // of -3 gives -30 and silence gives -90.
    panel->y = {"magnitude (dB)", std::clamp(roundedDown(lowest, 10), -90.0, -30.0),
                std::max(6.0, roundedUp(highest + 1, 6))};
    panel->series = {magnitude};
    // Prefers the corner under the passband: a lowpass falls on the right, so its key goes left.
    panel->key = type == 1 ? Corner::lowerLeft : Corner::lowerRight;
    if (type != 0) {
        // A magnitude is read only inside the figure's band: beyond half the
        // rate a frequency's magnitude is that of its alias, and the delay
        // holds such a cutoff at the highest whole hertz below half the rate.
        const std::string asSet = "cutoff " + format("%g", cutoff) + " Hz";
        if (2 * cutoff >= rate) {
            // At a rate of 48000 the note names 23999 Hz, one less than half the rate.
            panel->notes.push_back(asSet + " is at or above half the rate: held at " +
                                   format("%g", std::ceil(rate / 2) - 1) + " Hz");
        } else if (cutoff < 1) {
            panel->notes.push_back(withMinus(asSet) + " is at or below 0 Hz: held at 1 Hz");
        } else if (cutoff < panel->x.lowest || cutoff > panel->x.highest) {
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

bool measureGate(const Setting& setting, double rate, Panel* panel, const RunPass& run, std::string* why)
{
    panel->id = "gate";
    panel->title = "Gate on a burst";
    const int threshold = setting.stored("gateThreshold");
    const double thresholdDb = setting.typed("gateThreshold");
    // Times are in milliseconds and taken as at least 1, so that the burst and the tail have a
    // length to work with.
    const double attack = std::max(1.0, setting.typed("gateAttack")), release = std::max(1.0, setting.typed("gateRelease"));
    // A quiet tone below the trigger level throughout, so that the gain can
    // be read at every frame, and a burst 12 dB over it in the middle.
    const double trigger = std::pow(10.0, thresholdDb / 20) * fullScale24;
    // A quarter of the trigger is 12 dB below it. At least one unit is kept, since the gain is
    // found by dividing by this value.
    const int32_t quiet = static_cast<int32_t>(std::max(1.0, std::min(trigger / 4, double(peak24) / 4)));
    // Four times the trigger, limited to the largest sample. For a threshold of -20 dB the quiet
    // tone lies near -32 dB and the burst near -8 dB.
    const int32_t loud = static_cast<int32_t>(std::min(double(peak24), trigger * 4));
    const uint32_t lead = 2048;
    // Three attack times or 0.2 seconds, whichever is longer, rounded up to a multiple of 1024. An
    // attack of 10 ms at 48000 gives 9600 frames, rounded to 10240.
    const uint32_t burst = static_cast<uint32_t>(std::ceil(std::max(0.2, attack * 0.003) * rate / 1024) * 1024);
    // Two release times and a little more follow the burst, so that the closing can be seen.
    const uint32_t frames = lead + burst + static_cast<uint32_t>(release * 0.002 * rate) + 4096;
    const TimeUnit unit = timeUnitFor(frames, rate);
    panel->x = {unit.label, 0, frames * unit.perFrame};
    panel->y = {"gain", 0, 1.1};
    // No pass is run when the gate is off; the panel keeps its axes and a note, and the
    // measurement still counts as a success.
    if (threshold <= 0) {
        panel->notes.push_back("gate off: all of the input enters the delay");
        return true;
    }
    const FillFrames fill = [&](uint32_t first, uint32_t count, int32_t* out) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = first + i;
            out[2 * i] = out[2 * i + 1] = n >= lead && n < lead + burst ? loud : quiet;
        }
    };
    std::vector<double> left;
    // Delay and filter are taken out and the wet level is set to 0 dB, so that the output of a
    // frame can be read as its input times the gate's gain.
    if (!collect(run, {"delayTime=0", "eqType=off", "wetLevel=0"}, frames, fill, &left, nullptr, why))
        return false;
    Series gain = series("gate gain", 2);
    const uint32_t step = std::max<uint32_t>(1, frames / 4000);
    // Zero means not seen yet. It cannot be mistaken for a result, because both are set only from
    // frame `lead` on.
    uint32_t opened = 0, closed = 0;
    for (uint32_t n = 0; n < frames; ++n) {
        // Divides by the level that was sent at this frame; the condition must be the same as in
        // the fill above.
        const double g = left[n] / (n >= lead && n < lead + burst ? loud : quiet);
        // The limits 0.999 here and 0.001 below leave room for rounding to whole samples and for a
        // gain that only approaches its end value.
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
    // Holds when the trigger is at or above the largest sample, so that the limit on the burst
    // leaves it no way to get over it.
    if (loud <= trigger)
        panel->notes.push_back("no 24-bit signal exceeds the threshold: the gate stays closed");
    if (opened) {
        panel->values.push_back({"fully open after (ms)", (opened - lead) * 1000.0 / rate});
        panel->notes.push_back("fully open " + format("%.1f", (opened - lead) * 1000.0 / rate) + " ms into the burst");
    }
    if (closed) {
        panel->values.push_back({"closed after (ms)", (closed - lead - burst) * 1000.0 / rate});
        panel->notes.push_back("closed " + format("%.1f", (closed - lead - burst) * 1000.0 / rate) + " ms after it");
    }
    return true;
}

bool measureDelay(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                  std::string* why)
{
    Panel impulse, filter, gate;
    const double rate = context.sampleRate;
    // The measurements run in this order and stop at the first failure. The panels are copied into
    // the figure only after all three have succeeded.
    if (!measureImpulse(setting, rate, &impulse, run, why) || !measureFilter(setting, rate, &filter, run, why) ||
        !measureGate(setting, rate, &gate, run, why))
        return false;
    impulse.columnSpan = 2;
    filter.row = gate.row = 1;
    gate.column = 1;
    figure->columns = figure->rows = 2;
    figure->panels = {impulse, filter, gate};
    return true;
}

}  // namespace

// Must name the same effects as the table `kinds`, which decides what is accepted.
const char plottableEffects[] = "\"Delay/Filter/Gate\", \"Tape/Tube Saturation\", \"Tremolo/Autopan\" and \"Ring Modulator\"";

// Leaves *kind untouched when the name is not in the table.
bool effectKindFor(const std::string& effectName, EffectKind* kind)
{
    for (const auto& k : kinds)
        if (effectName == k.effectName) {
            *kind = k.kind;
            return true;
        }
    return false;
}

// Returns 0 for a name that the setting does not have, which cannot be told from a value of 0, so
// a misspelt name here goes unnoticed.
double Setting::typed(const char* name) const
{
    for (const SettingValue& v : values)
        if (v.name == name)
            return v.typed;
    return 0;
}

// The same search as typed(), but for the stored number, which the measurements use to tell
// choices apart, such as an eqType of 0 for none and 1 for lowpass.
int Setting::stored(const char* name) const
{
    for (const SettingValue& v : values)
        if (v.name == name)
            return v.stored;
    return 0;
}

std::string Setting::text() const
{
    std::string text;
    for (const SettingValue& v : values) {
        // A value and its unit stay on one line.
        std::string value = v.text;
        // The two bytes put in hold no plain space, so searching on from the same position cannot
        // find them again.
        for (size_t at = value.find(' '); at != std::string::npos; at = value.find(' ', at))
            value.replace(at, 1, "\xc2\xa0");
        text += (text.empty() ? "" : ", ") + v.name + "=" + value;
    }
    return text;
}

// The figure is emptied first, so nothing from an earlier use survives. On failure it may hold the
// headings without any panels.
bool measureFigure(EffectKind kind, const Setting& setting, const MeasureContext& context, const RunPass& run,
                   Figure* figure, std::string* why)
{
    *figure = Figure();
    figure->title = context.pluginName + " \xe2\x80\x94 " + context.effectName;
    figure->subtitle = withMinus(setting.text());
    figure->footnote = "Measured through the plug-in's exports: 32-bit buffers of 24-bit audio, " +
                       std::to_string(context.sampleRate) + " frames per second";
    switch (kind) {
    case EffectKind::saturation:
        return measureSaturation(setting, context, figure, run, why);
    case EffectKind::tremolo:
        return measureTremolo(setting, context, figure, run, why);
    case EffectKind::ringmod:
        return measureRingmod(setting, context, figure, run, why);
    case EffectKind::delay:
        return measureDelay(setting, context, figure, run, why);
    }
    return false;
}

// Returns n / 2 + 1 levels, bin k standing for k times the sample rate over n. The number of
// samples must be a power of two, because fft needs that.
std::vector<double> spectrumDb(const std::vector<double>& samples, double fullScale, Window window)
{
    const size_t n = samples.size();
    std::vector<std::complex<double>> bins(n);
    double windowSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * pi * double(i) / double(n);
        const double w = window == Window::none
                             ? 1.0
                             : 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        bins[i] = samples[i] * w;
        windowSum += w;
    }
    fft(bins);
    std::vector<double> levels(n / 2 + 1);
    // A real sine shares its energy between a bin and its mirror image, so the magnitude is
    // doubled. Dividing by the window's sum undoes both the length and the damping of the window.
    // A sine of amplitude fullScale on a whole bin thus reads 0 dB.
    for (size_t k = 0; k < levels.size(); ++k)
        levels[k] = levelDb(2 * std::abs(bins[k]) / windowSum, fullScale);
    return levels;
}

std::vector<Peak> spectrumPeaks(const std::vector<double>& levels, double binHz, double floorDb, size_t count)
{
    std::vector<Peak> peaks;
    // The first and last bins are left out because a peak needs a neighbour on both sides.
    for (size_t k = 1; k + 1 < levels.size(); ++k) {
        const double a = levels[k - 1], b = levels[k], c = levels[k + 1];
        // Strict on the left and not on the right, so that two equal bins at the top count as one
        // peak.
        if (!(b > a && b >= c && b > floorDb))
            continue;
        // The top of the parabola through the three bins.
        const double bend = a - 2 * b + c;
        // Levels of -10, -4 and -6 give a bend of -8 and an offset of 0.25 bins, and the peak's
        // level becomes -3.75.
        const double offset = bend < 0 ? 0.5 * (a - c) / bend : 0;
        peaks.push_back({(double(k) + offset) * binHz, b - 0.25 * (a - c) * offset});
    }
    // Sorting by level comes before the cut, so the loudest peaks are kept. The result is
    // therefore not in order of frequency.
    std::sort(peaks.begin(), peaks.end(), [](const Peak& p, const Peak& q) { return p.level > q.level; });
    if (peaks.size() > count)
        peaks.resize(count);
    return peaks;
}

// Goertzel's method: it finds the magnitude at one frequency, which need not be a whole bin, with
// two running values and no transform. The result is not scaled by the count, so a lone sample of
// 1 gives 1 at every frequency. No samples give 0.
double dftMagnitude(const double* x, size_t count, double frequency, double sampleRate)
{
    const double w = 2 * pi * frequency / sampleRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t n = 0; n < count; ++n) {
        const double s = x[n] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Rounding can push a sum that should be 0 slightly below it, and its square root would then
    // not be a number.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

}  // namespace fxrack

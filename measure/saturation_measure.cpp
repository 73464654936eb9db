// The saturation's figure: the transfer curve of each curve type, and the
// spectrum of a sine through the setting.
#include "measure_parts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace measure {

namespace {

// One curve to measure. `changes` is applied on top of the setting for that pass, and is empty
// when the setting already selects the curve.
struct Curve {
    int satType;
    const char* name;
    std::vector<std::string> changes;
};

}  // namespace

// Each curve takes one pass that carries the staircase and the sine together, so both panels
// describe the same run. The panels are added only after every pass has succeeded; a failed one
// returns early and adds none.
bool measureSaturation(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                       std::string* why)
{
    const double rate = context.sampleRate;
    std::vector<Curve> curves;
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
    // The staircase starts at least 20 dB below the threshold so that the part before the bend
    // shows: -30 gives -50, while -12 stays at -40.
    const double quietest = std::min(-40.0, roundedDown(threshold - 20, 10));
    std::vector<int32_t> steps;
    // Steps of 0.2 dB: fifths / 5 is the level in dB, and dividing that by 20 gives the exponent
    // fifths / 100. From -40 dB there are 201 steps. The cap keeps the last one, at 0 dBFS, within
    // the largest 24-bit sample.
    for (int fifths = int(quietest * 5); fifths <= 0; ++fifths)
        steps.push_back(std::min(peak24, static_cast<int32_t>(std::pow(10.0, fifths / 100.0) * fullScale24)));
    const uint32_t stepCount = static_cast<uint32_t>(steps.size());
    const uint32_t sineFrames = powerOfTwoAtLeast(rate * 0.35);
    // Rounds to a whole number of cycles in the transform's length. At 44100 there are 16384 sine
    // frames, 1000 Hz falls at 371.5, and bin 372 gives a sine of about 1001.3 Hz.
    const uint32_t sineBin = static_cast<uint32_t>(std::lround(1000.0 * sineFrames / rate));
    const double sineHz = sineBin * rate / sineFrames;
    const FillFrames fill = [&](uint32_t first, uint32_t count, int32_t* frames) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = first + i;
            if (n < stepCount) {
                frames[2 * i] = steps[n];
                frames[2 * i + 1] = -steps[n];
            } else {
                // Taking the integer product modulo the length keeps the phase within one turn, so
                // late frames are as exact as early ones and the sine closes on itself.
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
    // Half a harmonic of room beyond the tenth, unless half the sample rate comes first.
    const double topHz = std::min(rate / 2, 10.5 * sineHz);
    spectrum.x = {"frequency (Hz)", 0, topHz};
    spectrum.x.kilo = true;
    spectrum.column = 1;

    Series unchanged = series("unchanged", 5, Style::line, true);
    for (int32_t v : steps) {
        unchanged.x.push_back(levelDb(v, fullScale24));
        unchanged.y.push_back(levelDb(v, fullScale24));
    }
    transfer.series.push_back(unchanged);

    // Starting from the input's own range keeps the "unchanged" diagonal inside the axis even when
    // the output stays above or below it.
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
            const double outPositive = levelDb(std::fabs(left[i]), fullScale24);
            // The right channel carries the negative half-wave, and levelDb would report it as
            // silent without fabs.
            const double outNegative = levelDb(std::fabs(right[i]), fullScale24);
            positive.x.push_back(in);
            positive.y.push_back(outPositive);
            negative.x.push_back(in);
            negative.y.push_back(outNegative);
            lowestOut = std::min({lowestOut, outPositive, outNegative});
            highestOut = std::max({highestOut, outPositive, outNegative});
        }
        // The last step is the 0 dBFS one, so back() is the output at full scale.
        transfer.values.push_back({std::string(curve.name) + " output at 0 dBFS positive (dBFS)", positive.y.back()});
        transfer.values.push_back({std::string(curve.name) + " output at 0 dBFS negative (dBFS)", negative.y.back()});
        positives.push_back(positive.y);
        transfer.series.push_back(positive);
        transfer.series.push_back(negative);

        // What follows the staircase is exactly sineFrames long, the power of two that spectrumDb
        // needs.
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
        harmonics.legend = false;
        // Harmonics at or above half the rate are left out, as they would fold back: at a rate of
        // 16000 the sine is 1000 Hz and seven remain.
        for (uint32_t h = 1; h <= 10 && h * sineHz < rate / 2; ++h) {
            const size_t centre = h * sineBin;
            double level = silentDb;
            // `centre` is unsigned, so the subtraction relies on sineBin being at least 2; it is
            // 372 at 44100.
            for (size_t k = centre - 2; k <= centre + 2 && k < levels.size(); ++k)
                level = std::max(level, levels[k]);
            harmonics.x.push_back(h * sineHz);
            harmonics.y.push_back(level);
            loudestSpectrum = std::max(loudestSpectrum, level);
            // front() is the fundamental, stored when h was 1. With it at -1 dB and the second
            // harmonic at -41, the value is 40.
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
        // The largest gap in dB at one input level. Both curves were sampled on the same steps, so
        // equal indices compare equal inputs.
        double apart = 0;
        for (size_t i = 0; i < stepCount; ++i)
            apart = std::max(apart, std::fabs(positives[0][i] - positives[1][i]));
        if (apart < 0.01)
            transfer.notes.push_back("tape and tube bend the positive half-wave alike");
    }
    // The 0.01 stops an output a hair under a multiple of ten from adding another ten: -40.005
    // still gives -40. The limit of -120 keeps a silent output, at -200, from squeezing the
    // curves. At the top, an output peaking at 0 dB gives 6.
    transfer.y = {"output level (dBFS)", std::max(-120.0, roundedDown(lowestOut + 0.01, 10)),
                  roundedUp(highestOut + 0.1, 6)};
    transfer.marks.push_back({true, threshold, withMinus("threshold " + format("%g", threshold) + " dB")});
    transfer.marks.push_back({false, 0, "full scale"});
    transfer.values.push_back({"threshold (dBFS)", threshold});

    // loudestSpectrum starts at 0, so the axis reaches at least 10 dB.
    spectrum.y = {"level (dBFS)", -150, roundedUp(loudestSpectrum + 1, 10)};
    // Starts at the second harmonic; the note below gives f itself.
    for (uint32_t h = 2; h <= 10 && h * sineHz < topHz; ++h)
        spectrum.marks.push_back({true, h * sineHz, std::to_string(h) + "f"});
    spectrum.notes.push_back("f = " + format("%.1f", sineHz) + " Hz; n f marks its harmonics");

    // The second column is for the spectrum, placed in column 1 above; the transfer panel keeps
    // the default 0.
    figure->columns = 2;
    figure->panels.push_back(transfer);
    figure->panels.push_back(spectrum);
    return true;
}

}  // namespace measure

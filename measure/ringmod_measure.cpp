// The ring modulator's figure: the spectrum of a sine through the setting, with
// the carrier's sidebands marked.
#include "measure_parts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace measure {

namespace {

// Mirrors a frequency at half the sample rate, as sampling does: at 44100, 30000 lands on 14100.
// The sign is dropped first, so a negative difference f-c works too.
double folded(double frequency, double rate)
{
    frequency = std::fmod(std::fabs(frequency), rate);
    return frequency > rate / 2 ? rate - frequency : frequency;
}

}  // namespace

// Both channels carry the same tone, so a single pass and its left output are enough. The panel is
// added only after the pass succeeds.
bool measureRingmod(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                    std::string* why)
{
    const double rate = context.sampleRate;
    const double carrier = setting.typed("ringFreq");
    const double sweep = setting.typed("lfoDepth") / 100;
    // An input tone whose marks stay apart from the carrier's.
    double tone = 1000;
    // Takes the first tone whose four marks are at least 150 Hz apart. A 1000 Hz carrier rules out
    // 1000, and 1300 passes with marks at 1300, 1000, 300 and 2300. If none passes, as with a 100
    // Hz carrier, 2300 remains.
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
    tone = std::min(tone, rate / 4);
    // At 44100 this gives 32768 frames, bins about 1.35 Hz wide.
    const uint32_t frames = powerOfTwoAtLeast(rate * 0.7);
    const FillFrames fill = [&](uint32_t first, uint32_t count, int32_t* out) {
        // The phase follows from the absolute frame number, so blocks of whatever size join
        // without a jump.
        for (uint32_t i = 0; i < count; ++i)
            out[2 * i] = out[2 * i + 1] =
                static_cast<int32_t>(std::lround(0.5 * peak24 * std::sin(2 * pi * tone * (first + i) / rate)));
    };
    std::vector<double> left;
    if (!collect(run, {}, frames, fill, &left, nullptr, why))
        return false;
    // The tone and its sidebands need not complete whole cycles in the pass, so a window is needed
    // to limit leakage.
    const std::vector<double> levels = spectrumDb(left, fullScale24, Window::blackmanHarris);
    const double binHz = rate / frames;

    Panel panel;
    panel.id = "spectrum";
    panel.title = "Spectrum of a " + format("%.0f", tone) + " Hz sine at " + withMinus("-6") + " dBFS through it";
    const double reach = tone + carrier * (1 + sweep);
    // Leaves a quarter above the highest sideband: tone 1300 with an unswept carrier of 440
    // reaches 1740, and 2175 rounds up to 2500 Hz.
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
    // With the loudest bin at -12 dBFS, peaks count down to -92; the floor never drops below -120.
    for (const Peak& p : spectrumPeaks(levels, binHz, std::max(-120.0, loudest - 80), 8)) {
        peaks.x.push_back(p.frequency);
        peaks.y.push_back(p.level);
    }
    panel.series = {line, peaks};
    panel.y = {"level (dBFS)", -150, 10};
    panel.marks.push_back({true, tone, "input " + format("%g", tone) + " Hz"});
    if (carrier > 0) {
        panel.marks.push_back({true, folded(carrier, rate), "carrier " + format("%g", carrier) + " Hz"});
        // Marks stand at the folded place while labels give the unfolded frequency: at 44100, a
        // sum of 23000 Hz is marked at 21100.
        panel.marks.push_back({true, folded(tone - carrier, rate), withMinus("f-c ") + format("%g", std::fabs(tone - carrier)) + " Hz"});
        panel.marks.push_back({true, folded(tone + carrier, rate), "f+c " + format("%g", tone + carrier) + " Hz"});
    } else {
        panel.notes.push_back("the carrier is at 0 Hz: a steady gain, no sidebands");
    }
    // A depth of 50 makes `sweep` 0.5, so a 440 Hz carrier reads "from 220 to 660 Hz".
    if (sweep > 0 && carrier > 0)
        panel.notes.push_back("the LFO sweeps the carrier from " + format("%.0f", carrier * (1 - sweep)) + " to " +
                              format("%.0f", carrier * (1 + sweep)) + " Hz");
    panel.values.push_back({"input frequency (Hz)", tone});
    panel.values.push_back({"carrier frequency (Hz)", carrier});
    figure->panels.push_back(panel);
    return true;
}

}  // namespace measure

// The spectrum analysis the figures use, exposed for tests.
#pragma once

#include <cstddef>
#include <vector>

#include "samples.h"

namespace measure {

// Level in dBFS of each bin 0 ... N/2 of `samples` (a power-of-two count),
// scaled so a full-scale sine reads 0 dB: under a Blackman-Harris window,
// or none for a signal that repeats exactly in the N samples.
enum class Window { blackmanHarris, none };
std::vector<double> spectrumDb(const std::vector<double>& samples, double fullScale, Window window);

struct Peak {
    double frequency;  // Hz, interpolated between bins
    double level;      // dBFS
};
// The strongest local maxima of a spectrum, above `floorDb`, strongest first.
std::vector<Peak> spectrumPeaks(const std::vector<double>& levelsDb, double binHz, double floorDb, size_t count);

// |sum of x[n] e^(-j w n)| at `frequency`, by the Goertzel recurrence.
double dftMagnitude(const double* x, size_t count, double frequency, double sampleRate);

}  // namespace measure

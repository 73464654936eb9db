/*
 * Turns samples into levels by frequency, in two ways. spectrumDb windows a whole block,
 * transforms it and gives a level for each bin up to half the rate, from which spectrumPeaks picks
 * the loudest tops. dftMagnitude reads one frequency, on or between bins, from a run of any
 * length.
 */
#include "fourier.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "measure_parts.h"

namespace measure {

namespace {

// Works in place; the length must be a power of two.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the values in bit-reversed order, j counting from the top bit down. With 8 values, 1
    // swaps with 4 and 3 with 6; i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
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

}  // namespace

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
    // A sine's amplitude is split between a bin and its mirror, hence the 2; dividing by windowSum
    // undoes the window's loss.
    for (size_t k = 0; k < levels.size(); ++k)
        levels[k] = levelDb(2 * std::abs(bins[k]) / windowSum, fullScale);
    return levels;
}

std::vector<Peak> spectrumPeaks(const std::vector<double>& levels, double binHz, double floorDb, size_t count)
{
    std::vector<Peak> peaks;
    for (size_t k = 1; k + 1 < levels.size(); ++k) {
        const double a = levels[k - 1], b = levels[k], c = levels[k + 1];
        // The >= counts a top of two equal bins once, at the first.
        if (!(b > a && b >= c && b > floorDb))
            continue;
        // The top of the parabola through the three bins.
        const double bend = a - 2 * b + c;
        // Levels -10, -4, -6 give an offset of 0.25 bins and a top of -3.75.
        const double offset = bend < 0 ? 0.5 * (a - c) / bend : 0;
        peaks.push_back({(double(k) + offset) * binHz, b - 0.25 * (a - c) * offset});
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak& p, const Peak& q) { return p.level > q.level; });
    if (peaks.size() > count)
        peaks.resize(count);
    return peaks;
}

// Goertzel's recurrence: two running values instead of a sine and cosine per sample.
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
    // Rounding can bring the sum just below 0, where sqrt would give NaN.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
}

}  // namespace measure

// Helpers every sound routine shares.
#pragma once

#include <cstdint>
#include <limits>

// The suite's value of pi. Every effect uses this rounded constant so that
// rendered audio stays bit-identical with what earlier versions produced.
inline constexpr double suitePi = 3.14159265359;

// The sample value that stands for 0 dB: 16-bit buffers hold 16-bit audio,
// 32-bit buffers 24-bit audio.
inline constexpr double fullScale16 = 32768.0;
inline constexpr double fullScale24 = 8388608.0;
constexpr double fullScaleFor(uint32_t bytesPerSample) { return bytesPerSample == 2 ? fullScale16 : fullScale24; }

// Truncates toward zero into the sample type, saturating at its limits;
// NaN becomes 0. Defined for every double.
template <class Sample>
inline Sample truncateToSample(double v)
{
    constexpr double lowest = std::numeric_limits<Sample>::min();
    constexpr double highest = std::numeric_limits<Sample>::max();
    if (v >= highest)
        return std::numeric_limits<Sample>::max();
    if (v <= lowest)
        return std::numeric_limits<Sample>::min();
    if (v != v)
        return 0;
    return static_cast<Sample>(v);
}

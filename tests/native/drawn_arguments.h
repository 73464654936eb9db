// How the kernels' checks against MPFR draw their arguments: each range
// from a fixed seed, so that a failure names an argument found again.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

enum class Spread {
    uniform,             // uniformly in [low, high]
    logMagnitude,        // |x| = 2^u with u uniform in [low, high], either sign
    logPositive,         // x = 2^u, u uniform in [low, high]
    belowOne,            // x = 1 - 2^u, u uniform in [low, high]
    nearPiMultiple,      // within 2^20 ulps of k pi, log2 k uniform in [low, high], either sign
    nearHalfPiMultiple,  // within 2^20 ulps of k pi/2, log2 k uniform in [low, high]
};

inline double drawnArgument(Spread spread, double low, double high, std::mt19937_64& generator)
{
    std::uniform_real_distribution<double> u(low, high);
    const double v = u(generator);
    const bool negative = (generator() & 1) != 0;
    switch (spread) {
    case Spread::uniform:
        return v;
    case Spread::logMagnitude:
        return negative ? -std::exp2(v) : std::exp2(v);
    case Spread::logPositive:
        return std::exp2(v);
    case Spread::belowOne:
        return 1 - std::exp2(v);
    case Spread::nearPiMultiple:
    case Spread::nearHalfPiMultiple: {
        // Where a reduction by pi or pi/2 cancels most.
        const double step = spread == Spread::nearPiMultiple ? 3.141592653589793 : 1.5707963267948966;
        const double x = std::floor(std::exp2(v)) * step;
        const int64_t ulps = static_cast<int64_t>(generator() % (1 << 21)) - (1 << 20);
        const double near = std::nextafter(x, 0.0) + ulps * (std::nextafter(x, INFINITY) - x);
        return spread == Spread::nearPiMultiple && negative ? -near : near;
    }
    }
    return v;
}

// What the effects' measurements share: the passes, the axes, the series,
// and each effect's measurement, which measureFigure chooses by kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotmeasure.h"

namespace measure {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr int32_t peak24 = 8388607;  // the largest 24-bit sample
inline constexpr double silentDb = -200;    // the level given to a zero sample

// `value` through a printf pattern.
std::string format(const char* pattern, double value);
// Minus signs as a reader expects them in a label.
std::string withMinus(std::string text);
double levelDb(double magnitude, double reference);
uint32_t powerOfTwoAtLeast(double frames);
// Rounds `v` up (or down) to a multiple of `step`.
double roundedUp(double v, double step);
double roundedDown(double v, double step);

// Time axes in milliseconds up to two seconds, in seconds beyond.
struct TimeUnit {
    double perFrame;
    const char* label;
    const char* symbol;
};
TimeUnit timeUnitFor(double frames, double rate);

// One pass collected whole, left and right as doubles.
bool collect(const RunPass& run, const std::vector<std::string>& changes, uint32_t frames, const FillFrames& fill,
             std::vector<double>* left, std::vector<double>* right, std::string* why);
FillFrames constantFill(int32_t value);
Series series(const std::string& name, int colour, Style style = Style::line, bool dashed = false);

// Each effect's figure, in a file of its own.
bool measureSaturation(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                       std::string* why);
bool measureTremolo(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                    std::string* why);
bool measureRingmod(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                    std::string* why);
bool measureDelay(const Setting& setting, const MeasureContext& context, Figure* figure, const RunPass& run,
                  std::string* why);

}  // namespace measure

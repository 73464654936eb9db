// The zipper index of a stereo output run in blocks: the mean |second
// difference| centred on the two frames either side of each block edge
// over that at every other frame, both channels together. An output that
// moves as smoothly at the edges as between them scores 1; a setting that
// steps at every block scores far above.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class Sample>
double zipperIndex(const std::vector<Sample>& left, const std::vector<Sample>& right, uint32_t block)
{
    double edge = 0, inside = 0;
    size_t edges = 0, insides = 0;
    for (const std::vector<Sample>* channel : {&left, &right})
        for (size_t c = 1; c + 1 < channel->size(); ++c) {
            const double d2 = std::fabs(double((*channel)[c + 1]) - 2.0 * double((*channel)[c]) + double((*channel)[c - 1]));
            const size_t within = c % block;
            if (within == 0 || within == block - 1) {
                edge += d2;
                ++edges;
            } else {
                inside += d2;
                ++insides;
            }
        }
    return (edge / edges) / (inside / insides);
}

inline constexpr double smoothZipperIndex = 1.6;

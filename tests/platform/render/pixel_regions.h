// Pixel statistics of rendered frames, shared by the GL test suites.
#pragma once
#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

#include "platform/render/renderer.h"

namespace bf::render::test {

// Reduces rectangles of a read-back frame to numbers a test can compare: the mean colour and the
// spread of brightness, or the share of pixels that changed between two frames. Rectangles are
// half-open, are clipped to the image, and give zeros when nothing of them is left.
struct RegionStats {
    glm::vec3 mean{0.0f};
    float lumaSpread = 0.0f;  // standard deviation of brightness
};

// Does no bounds check, so x and y must lie inside the image. Channels keep their 0 to 255 scale
// and alpha is dropped.
inline glm::vec3 PixelAt(const Image& img, int x, int y) {
    const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

inline RegionStats Stats(const Image& img, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, img.width), y1 = std::min(y1, img.height);
    RegionStats s;
    double n = 0, sum = 0, sum2 = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            glm::vec3 c = PixelAt(img, x, y);
            s.mean += c;
            float l = (c.r + c.g + c.b) / 3.0f;
            sum += l;
            sum2 += static_cast<double>(l) * l;
            ++n;
        }
    }
    if (n > 0) {
        s.mean /= static_cast<float>(n);
        double m = sum / n;
        // Rounding can push the variance of a flat region just below zero, and its root would be
        // NaN.
        s.lumaSpread = static_cast<float>(std::sqrt(std::max(0.0, sum2 / n - m * m)));
    }
    return s;
}

// Share of a region's pixels that differ clearly between two frames.
inline float ChangedFraction(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    double changed = 0, n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, a.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, a.width); ++x) {
            // The distance runs over all three channels: 18 in each gives 31.2 and counts, 30 in
            // one alone does not.
            changed += glm::length(PixelAt(a, x, y) - PixelAt(b, x, y)) > 30.0f ? 1 : 0;
            ++n;
        }
    }
    return n > 0 ? static_cast<float>(changed / n) : 0.0f;
}

}  // namespace bf::render::test

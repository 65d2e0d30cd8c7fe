#pragma once
#include <algorithm>
#include <cmath>

#include "engine/core/Types.h"

namespace clavis::test {

// The contrast ratio of two colours as readability guidelines measure it (1 to 21;
// 4.5 is the least for text), from their relative luminance; alpha is ignored.
inline float RelativeLuminance(const Color& c) {
    auto linear = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

inline float ContrastRatio(const Color& a, const Color& b) {
    float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// A colour darkened to `share` of itself (the shading near a key's front edge).
inline Color Darkened(const Color& c, float share) { return {c.r * share, c.g * share, c.b * share, c.a}; }

}  // namespace clavis::test

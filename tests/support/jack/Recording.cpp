/*
 * Measures level, onset and quiet in a recorded channel. Callers give absolute frame ranges, which
 * Span turns into sample indices; FirstQuietWindow instead steps through frames and asks Peak
 * about each window.
 */
#include "tests/support/jack/Recording.h"

#include <algorithm>
#include <cmath>

namespace clavis::test {

namespace {

// [from, to) clipped to the recording, as indices.
std::pair<size_t, size_t> Span(const Recording& r, uint64_t from, uint64_t to) {
    // For 500 samples from frame 1000, [900, 1100) becomes indices 0 to 100. A range outside the
    // recording, or with `to` before `from`, comes out empty.
    uint64_t begin = std::clamp(from, r.firstFrame, r.EndFrame());
    uint64_t end = std::clamp(to, begin, r.EndFrame());
    return {static_cast<size_t>(begin - r.firstFrame), static_cast<size_t>(end - r.firstFrame)};
}

}  // namespace

double Recording::Rms(uint64_t from, uint64_t to) const {
    auto [begin, end] = Span(*this, from, to);
    if (begin == end) return 0.0;
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

float Recording::Peak(uint64_t from, uint64_t to) const {
    auto [begin, end] = Span(*this, from, to);
    float peak = 0;
    for (size_t i = begin; i < end; ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

std::optional<uint64_t> Recording::FirstAbove(uint64_t from, uint64_t to, float threshold) const {
    auto [begin, end] = Span(*this, from, to);
    for (size_t i = begin; i < end; ++i)
        if (std::fabs(samples[i]) > threshold) return firstFrame + i;
    return std::nullopt;
}

std::optional<uint64_t> Recording::FirstQuietWindow(uint64_t from, uint64_t to, uint64_t window, float level) const {
    // Moves on by an eighth of the window plus one, so a window of 800 is tried every 101 frames;
    // the one keeps short windows advancing. Windows must end within the recording.
    for (uint64_t at = from; at + window <= to && at + window <= EndFrame(); at += window / 8 + 1)
        if (Peak(at, at + window) < level) return at;
    return std::nullopt;
}

std::vector<float> Recording::Slice(uint64_t from, uint64_t to) const {
    auto [begin, end] = Span(*this, from, to);
    return std::vector<float>(samples.begin() + begin, samples.begin() + end);
}

}  // namespace clavis::test

#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace clavis::test {

// One recorded channel, addressed by absolute JACK frame time (the probe's
// unwrapped 64-bit count). Frames outside the recording read as silence.
struct Recording {
    uint64_t firstFrame = 0;
    int sampleRate = 48000;
    std::vector<float> samples;

    uint64_t EndFrame() const { return firstFrame + samples.size(); }
    uint64_t Seconds(double seconds) const { return static_cast<uint64_t>(seconds * sampleRate); }

    double Rms(uint64_t from, uint64_t to) const;
    float Peak(uint64_t from, uint64_t to) const;
    // The first frame in [from, to) whose magnitude exceeds `threshold`.
    std::optional<uint64_t> FirstAbove(uint64_t from, uint64_t to, float threshold) const;
    // The start of the first window of `window` frames in [from, to) whose peak is below `level`.
    std::optional<uint64_t> FirstQuietWindow(uint64_t from, uint64_t to, uint64_t window, float level) const;
    // The samples of [from, to), for the spectrum measurements.
    std::vector<float> Slice(uint64_t from, uint64_t to) const;
};

}  // namespace clavis::test

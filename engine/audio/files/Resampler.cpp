/*
 * Converts sound between sample rates by computing each output frame as a weighted sum of the
 * input frames around the same moment. The weights come from a windowed sinc centred on that
 * moment, and all channels of a frame share them. Input that needs no conversion, or has an
 * unusable rate or channel count, comes back as an unchanged copy.
 */
#include "engine/audio/files/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace clavis::audio {

std::vector<float> Resample(const std::vector<float>& in, int channels, int fromRate, int toRate) {
    if (fromRate == toRate || channels <= 0 || fromRate <= 0 || toRate <= 0) return in;
    constexpr int kZeroCrossings = 16;
    const size_t inFrames = in.size() / static_cast<size_t>(channels);
    const double ratio = static_cast<double>(toRate) / fromRate;
    // Rounding down means a very short input can yield no frames: 1 frame at ratio 0.5 gives 0.
    const size_t outFrames = static_cast<size_t>(std::floor(static_cast<double>(inFrames) * ratio));
    // Below the lower of the two Nyquist frequencies, with a little room for the window.
    const double cutoff = std::min(1.0, ratio) * 0.97;
    // Going from 48000 to 24000 Hz, cutoff is 0.485 and the window reaches about 33 input frames
    // to each side.
    const double halfWidth = kZeroCrossings / cutoff;  // in input frames
    std::vector<float> out(outFrames * static_cast<size_t>(channels), 0.0f);
    std::vector<double> sums(static_cast<size_t>(channels));
    for (size_t o = 0; o < outFrames; ++o) {
        const double center = static_cast<double>(o) / ratio;
        const auto first = static_cast<long long>(std::ceil(center - halfWidth));
        const auto last = static_cast<long long>(std::floor(center + halfWidth));
        std::fill(sums.begin(), sums.end(), 0.0);
        // Frames beyond either end of the input count as silence.
        for (long long i = std::max(0LL, first); i <= last && i < static_cast<long long>(inFrames); ++i) {
            const double x = static_cast<double>(i) - center;
            const double arg = x * cutoff;
            const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            const double phase = (x + halfWidth) / (2.0 * halfWidth);  // 0..1 across the window
            const double window = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * phase) + 0.08 * std::cos(4 * std::numbers::pi * phase);
            // The factor cutoff offsets the wider sinc, which keeps the overall gain near one.
            const double weight = cutoff * sinc * window;
            for (int c = 0; c < channels; ++c) sums[static_cast<size_t>(c)] += weight * in[static_cast<size_t>(i) * channels + c];
        }
        for (int c = 0; c < channels; ++c) out[o * channels + c] = static_cast<float>(sums[static_cast<size_t>(c)]);
    }
    return out;
}

}  // namespace clavis::audio

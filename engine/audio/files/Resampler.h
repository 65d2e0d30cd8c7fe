#pragma once
#include <vector>

namespace clavis::audio {

// Converts interleaved float PCM from one sample rate to another with a windowed
// sinc (Blackman, 16 zero crossings each side, cut off below the lower Nyquist
// frequency). Meant for loading, not for the audio thread: it allocates.
std::vector<float> Resample(const std::vector<float>& interleaved, int channels, int fromRate, int toRate);

}  // namespace clavis::audio

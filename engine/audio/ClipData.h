#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace clavis::audio {

// Immutable PCM once built. Shared between the main thread (which owns it)
// and the audio thread (which only reads it while a voice plays it).
struct ClipData {
    std::string name;
    int sampleRate = 48000;
    int channels = 2;
    std::vector<int16_t> samples;  // interleaved, channels × frames

    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    size_t Bytes() const { return samples.size() * sizeof(int16_t); }
};

}  // namespace clavis::audio

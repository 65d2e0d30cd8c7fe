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
    // A sustain loop, in frames: while its note is held a voice plays [loopStart,
    // loopEnd) over and over, seamlessly; once silent it runs on to the end.
    // loopEnd == 0: none (the clip plays once, as rendered).
    size_t loopStart = 0;
    size_t loopEnd = 0;
    // A head: the start of a sound whose whole PCM is still being made. Its first
    // headFrames frames are exactly those of the PCM that will replace it in its
    // clip, and a voice playing it moves on to that PCM at the same frame
    // (Playback::ContinueWith); after them it fades out, in case the rest is late.
    // 0: not a head.
    size_t headFrames = 0;

    bool HasSustainLoop() const { return loopEnd > loopStart && loopEnd <= Frames(); }

    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    size_t Bytes() const { return samples.size() * sizeof(int16_t); }
};

}  // namespace clavis::audio

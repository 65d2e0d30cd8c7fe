#pragma once
#include <cmath>

namespace clavis::audio {

// How far past the block being rendered the render graph works out what the mix will
// be, so that the master limiter can bring the gain down ahead of a peak without
// delaying the sound. Every effect and playback can show what it would give over that
// many frames (its peek) and then go on as if it never had.
constexpr double kPeekAheadSeconds = 0.0015;

inline int PeekAheadFrames(int sampleRate) { return static_cast<int>(std::lround(kPeekAheadSeconds * sampleRate)); }

}  // namespace clavis::audio

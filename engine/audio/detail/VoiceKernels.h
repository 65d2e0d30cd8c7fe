#pragma once
#include <cstdint>

namespace clavis::audio::detail {

// Vector inner loops of Voice (x86-64 with AVX2 and FMA, chosen at run time).
// Each mixes whole groups of 8 output frames for as long as every interpolation
// tap of the group lies inside the clip, and returns how many frames it mixed
// (a multiple of 8, possibly 0); the caller finishes the rest one frame at a time.
// `position` is in clip frames, 32.32 fixed point; gain moves by gainStep per frame.
// Audio thread; no allocation.
struct MixCursor {
    uint64_t position;
    float gain;
    float gainStep;
};

bool HasVectorMix();
int MixStereoVector(const int16_t* samples, int64_t clipFrames, MixCursor& cursor, uint64_t step, float* left,
                    float* right, int frames);
int MixMonoVector(const int16_t* samples, int64_t clipFrames, MixCursor& cursor, uint64_t step, float* left,
                  float* right, int frames);

}  // namespace clavis::audio::detail

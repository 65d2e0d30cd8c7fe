#pragma once

namespace clavis::audio::detail {

// Whether this processor runs the AVX2 + FMA kernels (x86-64 only). Decided once
// while the program loads, so the audio thread only reads a constant. Setting the
// environment variable CLAVIS_AUDIO_SCALAR=1 forces the portable loops (tests run
// both ways).
bool HasAvx2Fma();

}  // namespace clavis::audio::detail

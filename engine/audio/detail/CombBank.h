#pragma once

namespace clavis::audio::detail {

// Eight damped feedback comb filters run side by side (one channel of the reverb).
// Each comb: y = line[i]; state = y * damp2 + state * damp1; line[i] = x + state * feedback.
// The output of the bank is the sum of the eight y.
//
// Each line holds lengths[j] + kPadding floats: the first 8 samples of the ring are
// mirrored behind its end, so that eight samples can always be read in one piece.
struct CombBank {
    static constexpr int kCombs = 8;
    static constexpr int kPadding = 16;
    float* lines[kCombs] = {};
    int lengths[kCombs] = {};
    int index[kCombs] = {};
    alignas(32) float feedback[kCombs] = {};
    alignas(32) float state[kCombs] = {};
    float damp1 = 0.0f;
    float damp2 = 1.0f;
};

// Runs two banks (the left and right channel) on the same input over `frames`
// samples; frames must not exceed the shortest line, so that every value read was
// written before this call. Audio thread; no allocation. Uses AVX2 (eight combs in
// the eight lanes, the two banks interleaved) when the processor has it.
void ProcessCombs(CombBank& left, CombBank& right, const float* input, float* outputLeft, float* outputRight,
                  int frames);

}  // namespace clavis::audio::detail

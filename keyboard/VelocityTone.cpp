/*
 * Turns velocity and pitch into a low-pass cutoff and a matching level correction, with a multiple
 * of 0 standing for no filter throughout.
 */
#include "keyboard/VelocityTone.h"

#include <algorithm>
#include <cmath>

namespace clavis::VelocityTone {

float CutoffMultiple(int velocity) {
    if (velocity >= kOpenFrom) return 0.0f;
    const int v = std::max(velocity, 1);
    // Velocity 42 gives 2.5 * 2^(12/12) = 5, for which LevelMakeup returns 1.04.
    return kSoftestMultiple * std::exp2(static_cast<float>(v - kSoftVelocity) / kVelocitiesPerOctave);
}

float NoteHz(int note) {
    constexpr int kMiddleC = 60;
    return 440.0f * std::exp2(static_cast<float>((note >= 0 ? note : kMiddleC) - 69) / 12.0f);
}

float CutoffHz(int note, int velocity) { return CutoffMultiple(velocity) * NoteHz(note); }

float LevelMakeup(int velocity) {
    const float m = CutoffMultiple(velocity);
    return m > 0.0f ? 1.0f + 1.0f / (m * m) : 1.0f;
}

}  // namespace clavis::VelocityTone

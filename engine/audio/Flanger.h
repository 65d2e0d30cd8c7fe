#pragma once
#include <array>
#include <vector>

#include "engine/audio/Effect.h"
#include "engine/audio/LinearSmoother.h"
#include "engine/audio/detail/SavedRingSpan.h"

namespace clavis::audio {

// Flanger: a very short delay swept slowly by a sine LFO, fed back on itself and
// added to the dry signal, which sweeps a comb of notches through the spectrum.
// The right channel's LFO runs a quarter period ahead of the left's.
//
// Settings:
//   wet       gain of the swept copy, 0 (silent) .. 1
//   delayMs   centre of the sweep, 0.5 .. 10 ms
//   depthMs   half the sweep's width, 0 .. delayMs - 0.1 ms
//   rateHz    LFO rate, 0.01 .. 10 Hz
//   feedback  -0.95 .. 0.95 (the sign picks which notches deepen)
class Flanger final : public Effect {
public:
    enum Setting { Wet, DelayMs, DepthMs, RateHz, Feedback, SettingCount };
    static constexpr float kMaxDelayMs = 20.0f;

    void Prepare(int sampleRate, int maxBlock) override;
    void Reset() override;
    void Process(float* left, float* right, int frames) override;
    void BeginPeek() override;
    void EndPeek() override;
    int SettingIndex(std::string_view name) const override;
    void SetSetting(int index, float value) override;
    std::string_view Type() const override { return "flanger"; }

private:
    int sampleRate_ = 48000;
    int size_ = 1;
    int write_ = 0;
    bool cleared_ = true;
    double phase_ = 0.0;  // LFO phase in cycles, 0 .. 1
    float delayMs_ = 2.5f;
    float depthMs_ = 2.0f;
    float rateHz_ = 0.25f;
    float feedback_ = 0.5f;
    LinearSmoother wet_;
    std::array<std::vector<float>, 2> buffers_;
    // A peek writes the ring's cells from write_ on and moves the LFO and the ramp.
    int peekFrames_ = 0;
    bool peeking_ = false;
    struct PeekState {
        int write = 0;
        bool cleared = true;
        double phase = 0.0;
        LinearSmoother wet;
    } beforePeek_;
    std::array<detail::SavedRingSpan, 2> peekCells_;
};

}  // namespace clavis::audio

#pragma once
#include <array>
#include <vector>

#include "engine/audio/Effect.h"
#include "engine/audio/LinearSmoother.h"
#include "engine/audio/detail/SavedRingSpan.h"

namespace clavis::audio {

// Echo: each channel runs through its own delay line whose output is fed back
// (through a gentle low-pass, so repeats grow darker) and added to the dry signal.
//
// Settings:
//   wet       gain of the echoes, 0 (silent) .. 2
//   timeMs    time between repeats, 1 .. 2000 ms (glides, so changes do not click)
//   feedback  share of each repeat fed back into the line, 0 .. 0.95
//   damping   0 (repeats keep their brightness) .. 1 (repeats dull quickly)
class Delay final : public Effect {
public:
    enum Setting { Wet, TimeMs, Feedback, Damping, SettingCount };
    static constexpr float kMaxTimeMs = 2000.0f;

    void Prepare(int sampleRate, int maxBlock) override;
    void Reset() override;
    void Process(float* left, float* right, int frames) override;
    void BeginPeek() override;
    void EndPeek() override;
    int SettingIndex(std::string_view name) const override;
    void SetSetting(int index, float value) override;
    std::string_view Type() const override { return "delay"; }

private:
    struct Channel {
        std::vector<float> buffer;
        float lowpass = 0.0f;
        std::vector<float> tap;       // one run of delayed samples
        std::vector<float> filtered;  // the same run through the feedback low-pass
        detail::SavedRingSpan peekCells;
    };
    // What a peek changes besides the ring's cells.
    struct PeekState {
        int write = 0;
        bool cleared = true;
        float lowpass[2] = {};
        LinearSmoother wet;
        LinearSmoother delayFrames;
    };

    void ProcessGliding(float* left, float* right, int frames);
    void ProcessSteady(float* left, float* right, int frames);

    int sampleRate_ = 48000;
    int maxBlock_ = 1;
    int size_ = 1;
    int write_ = 0;
    bool cleared_ = true;
    int peekFrames_ = 0;
    bool peeking_ = false;
    PeekState beforePeek_;
    float feedback_ = 0.4f;
    float damping_ = 0.2f;
    LinearSmoother wet_;
    LinearSmoother delayFrames_;
    float timeMs_ = 350.0f;
    std::array<Channel, 2> channels_;
};

}  // namespace clavis::audio

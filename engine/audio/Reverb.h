#pragma once
#include <array>
#include <vector>

#include "engine/audio/Effect.h"
#include "engine/audio/LinearSmoother.h"
#include "engine/audio/detail/CombBank.h"
#include "engine/audio/detail/SavedRingSpan.h"

namespace clavis::audio {

// Stereo room reverb: per channel eight damped feedback combs in parallel, then
// four allpasses in series; the right channel's lines are a little longer than the
// left's, which decorrelates the two sides. The dry signal passes unchanged and
// the reverb is added on top.
//
// Settings:
//   roomLevel     millibels, gain 10^(mB/2000); 0 full, -10000 (or less) silent
//   decaySeconds  time for the tail to fall by 60 dB (0.1 .. 20)
//   damping       0 bright .. 1 dark (high frequencies die sooner)
//   width         0 mono .. 1 full stereo
class Reverb final : public Effect {
public:
    enum Setting { RoomLevel, DecaySeconds, Damping, Width, SettingCount };

    void Prepare(int sampleRate, int maxBlock) override;
    void Reset() override;
    void Process(float* left, float* right, int frames) override;
    void BeginPeek() override;
    void EndPeek() override;
    int SettingIndex(std::string_view name) const override;
    void SetSetting(int index, float value) override;
    std::string_view Type() const override { return "reverb"; }

    static float MillibelsToGain(float millibels);

private:
    static constexpr int kCombs = detail::CombBank::kCombs;
    static constexpr int kAllpasses = 4;

    struct Allpass {
        std::vector<float> buffer;
        int index = 0;
        detail::SavedRingSpan peekCells;
    };
    struct Channel {
        std::array<std::vector<float>, kCombs> combLines;
        detail::CombBank combs;
        std::array<Allpass, kAllpasses> allpasses;
        std::vector<float> output;  // one chunk of this channel's reverb
        // A peek writes each line's cells from its index on (and a comb's mirror).
        std::array<detail::SavedRingSpan, kCombs> combCells;
        std::array<detail::SavedRingSpan, kCombs> combMirrors;
        detail::CombBank combsBeforePeek;
        std::array<int, kAllpasses> allpassIndexBeforePeek{};
    };

    void UpdateFilters();
    static void ProcessAllpass(Allpass& allpass, float* samples, int frames);

    int sampleRate_ = 48000;
    int chunk_ = 1;  // longest run of samples in which no line reads what the same run wrote
    bool prepared_ = false;
    bool cleared_ = true;
    float decaySeconds_ = 2.0f;
    float damping_ = 0.3f;
    float width_ = 1.0f;
    LinearSmoother wet_;
    int peekFrames_ = 0;
    bool peeking_ = false;
    bool clearedBeforePeek_ = true;
    LinearSmoother wetBeforePeek_;
    std::vector<float> input_;
    std::array<Channel, 2> channels_;
};

}  // namespace clavis::audio

#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Effect.h"
#include "engine/audio/LinearSmoother.h"

namespace clavis::audio {

// One bus of a mixer: the voices routed to it (and the groups below it) are summed
// into its buffer, run through its effect chain, scaled by its volume and added to
// its parent group, or to the master output when it has none. Its pitch factor
// scales the playback rate of every voice routed to it or to a group below it; its
// tempo factor reaches the playbacks the same way, and only a time-stretching
// playback follows it (a group that stretches time gives its sources one).
//
// Thread rules: built and prepared on the main thread before the audio thread
// sees it (or while no device renders); afterwards every call is the audio thread's.
class MixGroup {
public:
    explicit MixGroup(std::string name);

    const std::string& Name() const { return name_; }

    // Main thread, before the group is live.
    void AddEffect(std::string name, std::unique_ptr<Effect> effect);
    Effect* FindEffect(std::string_view name) const;
    void SetParent(MixGroup* parent) { parent_ = parent; }
    // Sources routed here play through a time-stretching playback.
    void SetStretchesTime(bool stretches) { stretchesTime_ = stretches; }
    bool StretchesTime() const { return stretchesTime_; }
    MixGroup* Parent() const { return parent_; }
    void Prepare(int sampleRate, int maxBlock);

    // Audio thread (or main before live).
    void SetVolumeDecibels(float decibels);
    void SetPitchFactor(float factor);
    float PitchFactor() const { return pitch_; }
    void SetTempoFactor(float factor);
    float TempoFactor() const { return tempo_; }

    // Audio thread, once per block: clears the buffer and caches the pitch factor
    // including those of every group above.
    void BeginBlock(int frames);
    float EffectivePitch() const { return effectivePitch_; }
    float EffectiveTempo() const { return effectiveTempo_; }
    float* Left() { return left_.data(); }
    float* Right() { return right_.data(); }
    // Runs the chain and adds the result to the parent, or to outLeft/outRight.
    void Finish(float* outLeft, float* outRight, int frames);
    void Reset();
    // Peeking (see Effect): the volume ramp and every effect go back to where they were.
    void BeginPeek();
    void EndPeek();

    static float DecibelsToGain(float decibels);

private:
    struct Stage {
        std::string name;
        std::unique_ptr<Effect> effect;
    };

    std::string name_;
    MixGroup* parent_ = nullptr;
    std::vector<Stage> stages_;
    std::vector<float> left_;
    std::vector<float> right_;
    LinearSmoother gain_;
    LinearSmoother gainBeforePeek_;
    float pitch_ = 1.0f;
    float effectivePitch_ = 1.0f;
    float tempo_ = 1.0f;
    float effectiveTempo_ = 1.0f;
    bool stretchesTime_ = false;
};

}  // namespace clavis::audio

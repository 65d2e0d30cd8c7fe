/*
 * Carries one bus through a block: BeginBlock clears the buffers and multiplies the pitch and
 * tempo factors up the parent chain, sources add their sound, then Finish runs the effects and
 * adds the scaled result to the parent or the master. Prepare must come first, since it sizes the
 * buffers, and no block may be longer than its maxBlock. A peek saves the volume ramp, and ending
 * it puts the ramp back.
 */
#include "engine/audio/MixGroup.h"

#include <algorithm>
#include <cmath>

namespace clavis::audio {

namespace {
constexpr float kVolumeRampSeconds = 0.02f;
constexpr float kSilentDecibels = -144.0f;
constexpr float kMinPitch = 0.25f;
constexpr float kMaxPitch = 4.0f;
constexpr float kMinTempo = 0.25f;
constexpr float kMaxTempo = 4.0f;
}  // namespace

MixGroup::MixGroup(std::string name) : name_(std::move(name)) {
    gain_.SetTarget(1.0f);
    gain_.Snap();
}

void MixGroup::AddEffect(std::string name, std::unique_ptr<Effect> effect) {
    stages_.push_back({std::move(name), std::move(effect)});
}

Effect* MixGroup::FindEffect(std::string_view name) const {
    for (const Stage& stage : stages_) {
        if (stage.name == name) return stage.effect.get();
    }
    return nullptr;
}

void MixGroup::Prepare(int sampleRate, int maxBlock) {
    left_.assign(maxBlock, 0.0f);
    right_.assign(maxBlock, 0.0f);
    gain_.SetRampFrames(static_cast<int>(kVolumeRampSeconds * sampleRate));
    gain_.Snap();
    for (Stage& stage : stages_) stage.effect->Prepare(sampleRate, maxBlock);
}

// -6 dB gives 10^(-0.3), about 0.5, and 30 dB is held at 24, about 15.8. At -144 or below the gain
// is exactly 0, which lets Finish skip the mixing.
float MixGroup::DecibelsToGain(float decibels) {
    if (!(decibels > kSilentDecibels)) return 0.0f;  // also -inf and NaN
    return std::pow(10.0f, std::min(decibels, 24.0f) / 20.0f);
}

void MixGroup::SetVolumeDecibels(float decibels) { gain_.SetTarget(DecibelsToGain(decibels)); }

void MixGroup::SetPitchFactor(float factor) {
    // A clamp alone would let NaN through, so NaN falls back to 1, as do the infinities.
    pitch_ = std::isfinite(factor) ? std::clamp(factor, kMinPitch, kMaxPitch) : 1.0f;
}

void MixGroup::SetTempoFactor(float factor) {
    tempo_ = std::isfinite(factor) ? std::clamp(factor, kMinTempo, kMaxTempo) : 1.0f;
}

void MixGroup::BeginBlock(int frames) {
    std::fill_n(left_.data(), frames, 0.0f);
    std::fill_n(right_.data(), frames, 0.0f);
    float pitch = pitch_;
    // The product is not clamped again: a pitch of 4 under a parent at 4 gives 16.
    for (const MixGroup* group = parent_; group; group = group->parent_) pitch *= group->pitch_;
    effectivePitch_ = pitch;
    float tempo = tempo_;
    for (const MixGroup* group = parent_; group; group = group->parent_) tempo *= group->tempo_;
    effectiveTempo_ = tempo;
}

void MixGroup::Finish(float* outLeft, float* outRight, int frames) {
    for (Stage& stage : stages_) stage.effect->Process(left_.data(), right_.data(), frames);
    // The parent's buffer must already be cleared for this block, and the parent not yet finished.
    float* destLeft = parent_ ? parent_->left_.data() : outLeft;
    float* destRight = parent_ ? parent_->right_.data() : outRight;
    if (!gain_.Moving()) {
        const float gain = gain_.Current();
        // The effects have run by now, so a silenced group still keeps them fed.
        if (gain == 0.0f) return;
        for (int i = 0; i < frames; ++i) {
            destLeft[i] += left_[i] * gain;
            destRight[i] += right_[i] * gain;
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const float gain = gain_.Next();
        destLeft[i] += left_[i] * gain;
        destRight[i] += right_[i] * gain;
    }
}

void MixGroup::BeginPeek() {
    gainBeforePeek_ = gain_;
    for (Stage& stage : stages_) stage.effect->BeginPeek();
}

void MixGroup::EndPeek() {
    gain_ = gainBeforePeek_;
    for (Stage& stage : stages_) stage.effect->EndPeek();
}

// Volume, pitch and tempo stay as set.
void MixGroup::Reset() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    for (Stage& stage : stages_) stage.effect->Reset();
}

}  // namespace clavis::audio

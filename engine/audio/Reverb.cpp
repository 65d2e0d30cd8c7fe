#include "engine/audio/Reverb.h"

#include <algorithm>
#include <cmath>

namespace clavis::audio {

namespace {
// Line lengths in samples at 44.1 kHz (mutually prime, so the echoes do not pile up),
// scaled to the device rate in Prepare.
constexpr int kCombTuning[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kWetScale = 3.0f;
constexpr float kAllpassFeedback = 0.5f;
constexpr float kLevelRampSeconds = 0.03f;
}  // namespace

float Reverb::MillibelsToGain(float millibels) {
    if (!(millibels > -10000.0f)) return 0.0f;
    return std::pow(10.0f, std::min(millibels, 2000.0f) / 2000.0f);
}

void Reverb::Prepare(int sampleRate, int maxBlock) {
    sampleRate_ = sampleRate;
    const double scale = sampleRate / 44100.0;
    for (int c = 0; c < 2; ++c) {
        const int spread = c == 0 ? 0 : kStereoSpread;
        for (int i = 0; i < kCombs; ++i) {
            Line& line = channels_[c].combs[i];
            line.length = std::max(1, static_cast<int>((kCombTuning[i] + spread) * scale));
            line.buffer.assign(line.length, 0.0f);
        }
        for (int i = 0; i < kAllpasses; ++i) {
            Line& line = channels_[c].allpasses[i];
            line.length = std::max(1, static_cast<int>((kAllpassTuning[i] + spread) * scale));
            line.buffer.assign(line.length, 0.0f);
        }
    }
    wet_.SetRampFrames(static_cast<int>(kLevelRampSeconds * sampleRate));
    wet_.Snap();
    prepared_ = true;
    UpdateFilters();
    Reset();
}

void Reverb::Reset() {
    for (Channel& channel : channels_) {
        for (Line& line : channel.combs) { std::fill(line.buffer.begin(), line.buffer.end(), 0.0f); line.index = 0; line.store = 0.0f; }
        for (Line& line : channel.allpasses) { std::fill(line.buffer.begin(), line.buffer.end(), 0.0f); line.index = 0; }
    }
    cleared_ = true;
}

int Reverb::SettingIndex(std::string_view name) const {
    if (name == "roomLevel") return RoomLevel;
    if (name == "decaySeconds") return DecaySeconds;
    if (name == "damping") return Damping;
    if (name == "width") return Width;
    return -1;
}

void Reverb::SetSetting(int index, float value) {
    switch (index) {
        case RoomLevel: wet_.SetTarget(MillibelsToGain(value) * kWetScale); break;
        case DecaySeconds: decaySeconds_ = std::clamp(value, 0.1f, 20.0f); UpdateFilters(); break;
        case Damping: damping_ = std::clamp(value, 0.0f, 1.0f); break;
        case Width: width_ = std::clamp(value, 0.0f, 1.0f); break;
        default: break;
    }
}

void Reverb::UpdateFilters() {
    if (!prepared_) return;
    // Each comb gets the feedback that makes its own echoes fall 60 dB in decaySeconds.
    for (Channel& channel : channels_) {
        for (Line& line : channel.combs) {
            line.feedback = std::pow(10.0f, -3.0f * static_cast<float>(line.length) /
                                                (decaySeconds_ * static_cast<float>(sampleRate_)));
        }
    }
}

float Reverb::ProcessChannel(Channel& channel, float input) const {
    const float damp1 = damping_ * 0.4f;
    const float damp2 = 1.0f - damp1;
    float out = 0.0f;
    for (Line& comb : channel.combs) {
        const float y = comb.buffer[comb.index];
        comb.store = y * damp2 + comb.store * damp1;
        comb.buffer[comb.index] = input + comb.store * comb.feedback;
        if (++comb.index >= comb.length) comb.index = 0;
        out += y;
    }
    for (Line& allpass : channel.allpasses) {
        const float buffered = allpass.buffer[allpass.index];
        allpass.buffer[allpass.index] = out + buffered * kAllpassFeedback;
        if (++allpass.index >= allpass.length) allpass.index = 0;
        out = buffered - out;
    }
    return out;
}

void Reverb::Process(float* left, float* right, int frames) {
    if (!wet_.Moving() && wet_.Current() == 0.0f) {
        // Silent: skip the work, and start from an empty room when switched on again.
        if (!cleared_) Reset();
        return;
    }
    cleared_ = false;
    const float mix1 = 0.5f + 0.5f * width_;
    const float mix2 = 0.5f - 0.5f * width_;
    for (int i = 0; i < frames; ++i) {
        const float input = (left[i] + right[i]) * kInputGain;
        const float outL = ProcessChannel(channels_[0], input);
        const float outR = ProcessChannel(channels_[1], input);
        const float wet = wet_.Next();
        left[i] += wet * (outL * mix1 + outR * mix2);
        right[i] += wet * (outR * mix1 + outL * mix2);
    }
}

}  // namespace clavis::audio

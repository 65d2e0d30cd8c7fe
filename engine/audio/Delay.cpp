#include "engine/audio/Delay.h"

#include <algorithm>
#include <cmath>

namespace clavis::audio {

namespace {
constexpr float kWetRampSeconds = 0.02f;
constexpr float kTimeGlideSeconds = 0.1f;
}  // namespace

void Delay::Prepare(int sampleRate, int maxBlock) {
    sampleRate_ = sampleRate;
    size_ = static_cast<int>(std::ceil(kMaxTimeMs * 0.001f * sampleRate)) + 4;
    for (Channel& channel : channels_) channel.buffer.assign(size_, 0.0f);
    wet_.SetRampFrames(static_cast<int>(kWetRampSeconds * sampleRate));
    delayFrames_.SetRampFrames(static_cast<int>(kTimeGlideSeconds * sampleRate));
    delayFrames_.SetTarget(timeMs_ * 0.001f * sampleRate);
    wet_.Snap();
    delayFrames_.Snap();
    Reset();
}

void Delay::Reset() {
    for (Channel& channel : channels_) {
        std::fill(channel.buffer.begin(), channel.buffer.end(), 0.0f);
        channel.lowpass = 0.0f;
    }
    write_ = 0;
    cleared_ = true;
}

int Delay::SettingIndex(std::string_view name) const {
    if (name == "wet") return Wet;
    if (name == "timeMs") return TimeMs;
    if (name == "feedback") return Feedback;
    if (name == "damping") return Damping;
    return -1;
}

void Delay::SetSetting(int index, float value) {
    switch (index) {
        case Wet: wet_.SetTarget(std::clamp(value, 0.0f, 2.0f)); break;
        case TimeMs:
            timeMs_ = std::clamp(value, 1.0f, kMaxTimeMs);
            delayFrames_.SetTarget(timeMs_ * 0.001f * static_cast<float>(sampleRate_));
            break;
        case Feedback: feedback_ = std::clamp(value, 0.0f, 0.95f); break;
        case Damping: damping_ = std::clamp(value, 0.0f, 1.0f); break;
        default: break;
    }
}

void Delay::Process(float* left, float* right, int frames) {
    if (!wet_.Moving() && wet_.Current() == 0.0f) {
        if (!cleared_) Reset();
        delayFrames_.Skip(frames);
        return;
    }
    cleared_ = false;
    float* bufL = channels_[0].buffer.data();
    float* bufR = channels_[1].buffer.data();
    float lpL = channels_[0].lowpass;
    float lpR = channels_[1].lowpass;
    const float keep = damping_ * 0.7f;
    const float take = 1.0f - keep;
    const float feedback = feedback_;
    for (int i = 0; i < frames; ++i) {
        const float delay = std::clamp(delayFrames_.Next(), 1.0f, static_cast<float>(size_ - 2));
        float readPos = static_cast<float>(write_) - delay;
        if (readPos < 0.0f) readPos += static_cast<float>(size_);
        const int i0 = static_cast<int>(readPos);
        const int i1 = i0 + 1 >= size_ ? 0 : i0 + 1;
        const float frac = readPos - static_cast<float>(i0);
        const float dl = bufL[i0] + (bufL[i1] - bufL[i0]) * frac;
        const float dr = bufR[i0] + (bufR[i1] - bufR[i0]) * frac;
        lpL = dl * take + lpL * keep;
        lpR = dr * take + lpR * keep;
        bufL[write_] = left[i] + lpL * feedback;
        bufR[write_] = right[i] + lpR * feedback;
        if (++write_ >= size_) write_ = 0;
        const float wet = wet_.Next();
        left[i] += wet * dl;
        right[i] += wet * dr;
    }
    channels_[0].lowpass = lpL;
    channels_[1].lowpass = lpR;
}

}  // namespace clavis::audio

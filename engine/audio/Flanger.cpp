#include "engine/audio/Flanger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace clavis::audio {

namespace {
constexpr float kWetRampSeconds = 0.02f;
}  // namespace

void Flanger::Prepare(int sampleRate, int maxBlock) {
    sampleRate_ = sampleRate;
    size_ = static_cast<int>(std::ceil(kMaxDelayMs * 0.001f * sampleRate)) + 4;
    for (auto& buffer : buffers_) buffer.assign(size_, 0.0f);
    wet_.SetRampFrames(static_cast<int>(kWetRampSeconds * sampleRate));
    wet_.Snap();
    Reset();
}

void Flanger::Reset() {
    for (auto& buffer : buffers_) std::fill(buffer.begin(), buffer.end(), 0.0f);
    write_ = 0;
    phase_ = 0.0;
    cleared_ = true;
}

int Flanger::SettingIndex(std::string_view name) const {
    if (name == "wet") return Wet;
    if (name == "delayMs") return DelayMs;
    if (name == "depthMs") return DepthMs;
    if (name == "rateHz") return RateHz;
    if (name == "feedback") return Feedback;
    return -1;
}

void Flanger::SetSetting(int index, float value) {
    switch (index) {
        case Wet: wet_.SetTarget(std::clamp(value, 0.0f, 1.0f)); break;
        case DelayMs: delayMs_ = std::clamp(value, 0.5f, 10.0f); break;
        case DepthMs: depthMs_ = std::max(value, 0.0f); break;
        case RateHz: rateHz_ = std::clamp(value, 0.01f, 10.0f); break;
        case Feedback: feedback_ = std::clamp(value, -0.95f, 0.95f); break;
        default: break;
    }
}

void Flanger::Process(float* left, float* right, int frames) {
    if (!wet_.Moving() && wet_.Current() == 0.0f) {
        if (!cleared_) Reset();
        return;
    }
    cleared_ = false;
    float* buffers[2] = {buffers_[0].data(), buffers_[1].data()};
    float* io[2] = {left, right};
    const float msToFrames = 0.001f * static_cast<float>(sampleRate_);
    const float centre = delayMs_ * msToFrames;
    const float depth = std::min(depthMs_, delayMs_ - 0.1f) * msToFrames;
    const double phaseStep = rateHz_ / static_cast<double>(sampleRate_);
    const float twoPi = 2.0f * std::numbers::pi_v<float>;

    // The LFO moves so slowly that evaluating it at the block's start and end and
    // interpolating in between is indistinguishable from a per-sample sine.
    const double endPhase = phase_ + phaseStep * frames;
    for (int c = 0; c < 2; ++c) {
        const float offset = c == 0 ? 0.0f : 0.25f;
        const float startDelay = centre + depth * std::sin(twoPi * (static_cast<float>(phase_) + offset));
        const float endDelay = centre + depth * std::sin(twoPi * (static_cast<float>(endPhase) + offset));
        const float delayStep = (endDelay - startDelay) / static_cast<float>(frames);
        float* buffer = buffers[c];
        float* samples = io[c];
        LinearSmoother wet = wet_;  // both channels follow the same ramp
        int write = write_;
        float delay = startDelay;
        for (int i = 0; i < frames; ++i) {
            float readPos = static_cast<float>(write) - delay;
            if (readPos < 0.0f) readPos += static_cast<float>(size_);
            const int i0 = static_cast<int>(readPos);
            const int i1 = i0 + 1 >= size_ ? 0 : i0 + 1;
            const float frac = readPos - static_cast<float>(i0);
            const float delayed = buffer[i0] + (buffer[i1] - buffer[i0]) * frac;
            buffer[write] = samples[i] + delayed * feedback_;
            if (++write >= size_) write = 0;
            samples[i] += wet.Next() * delayed;
            delay += delayStep;
        }
        if (c == 1) wet_ = wet;
    }
    write_ = (write_ + frames) % size_;
    phase_ = endPhase - std::floor(endPhase);
}

}  // namespace clavis::audio

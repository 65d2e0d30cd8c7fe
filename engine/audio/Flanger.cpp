/*
 * Adds a swept, fed-back short delay to a stereo block in place, with one ring per channel and a
 * write position and LFO phase shared by both. Prepare sizes the rings, so it has to run before
 * Process. Setting changes store clamped values or start the wet ramp, and the next Process turns
 * them into frames. BeginPeek and EndPeek bracket trial runs of Process by saving and restoring
 * the state such runs move.
 */
#include "engine/audio/Flanger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/PeekAhead.h"
#include "engine/audio/detail/BlockOps.h"

namespace clavis::audio {

namespace {
constexpr float kWetRampSeconds = 0.02f;
}  // namespace

void Flanger::Prepare(int sampleRate, int maxBlock) {
    sampleRate_ = sampleRate;
    // Process reaches back at most 10 + 9.9 = 19.9 ms, under the 20 ms sized here, so a tap never
    // laps the write position; the four extra cells leave room for rounding and interpolation.
    size_ = static_cast<int>(std::ceil(kMaxDelayMs * 0.001f * sampleRate)) + 4;
    for (auto& buffer : buffers_) buffer.assign(size_, 0.0f);
    peekFrames_ = PeekAheadFrames(sampleRate);
    for (auto& cells : peekCells_) cells.Reserve(peekFrames_);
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
        // Only the lower bound is applied here. The upper one depends on delayMs_, which may
        // change later, so Process applies it for each block.
        case DepthMs: depthMs_ = std::max(value, 0.0f); break;
        case RateHz: rateHz_ = std::clamp(value, 0.01f, 10.0f); break;
        case Feedback: feedback_ = std::clamp(value, -0.95f, 0.95f); break;
        default: break;
    }
}

void Flanger::BeginPeek() {
    beforePeek_ = {write_, cleared_, phase_, wet_};
    // Saves the cells from write_ on, which the peek will overwrite. Peeking further than
    // peekFrames_ would leave altered cells behind after EndPeek.
    for (int c = 0; c < 2; ++c) peekCells_[c].Save(buffers_[c].data(), size_, write_, peekFrames_);
    peeking_ = true;
}

void Flanger::EndPeek() {
    if (!peeking_) return;
    for (auto& cells : peekCells_) cells.Restore();
    write_ = beforePeek_.write;
    cleared_ = beforePeek_.cleared;
    phase_ = beforePeek_.phase;
    wet_ = beforePeek_.wet;
    peeking_ = false;
}

void Flanger::Process(float* left, float* right, int frames) {
    if (frames <= 0) return;
    if (!wet_.Moving() && wet_.Current() == 0.0f) {
        // Clearing once on falling silent keeps old echoes from returning when wet rises again,
        // and restarts the LFO at phase 0. During a peek it must not happen: Reset wipes the whole
        // ring, but only peekFrames_ cells can be restored.
        if (!cleared_ && !peeking_) Reset();
        return;
    }
    cleared_ = false;
    float* bufferL = buffers_[0].data();
    float* bufferR = buffers_[1].data();
    const float msToFrames = 0.001f * static_cast<float>(sampleRate_);
    const float centre = delayMs_ * msToFrames;
    // Keeps the shortest delay at 0.1 ms or more, so the tap stays behind the write position. With
    // delayMs_ 2.5 and depthMs_ 2.0 the sweep runs from 0.5 to 4.5 ms, or 24 to 216 frames at
    // 48000 Hz.
    const float depth = std::min(depthMs_, delayMs_ - 0.1f) * msToFrames;
    const double phaseStep = rateHz_ / static_cast<double>(sampleRate_);
    const float twoPi = 2.0f * std::numbers::pi_v<float>;

    // The LFO moves so slowly that evaluating it at the block's start and end and
    // interpolating in between is indistinguishable from a per-sample sine.
    const double endPhase = phase_ + phaseStep * frames;
    auto delayAt = [&](double phase, float offset) {
        return centre + depth * std::sin(twoPi * (static_cast<float>(phase) + offset));
    };
    float delayL = delayAt(phase_, 0.0f);
    float delayR = delayAt(phase_, 0.25f);
    const float stepL = (delayAt(endPhase, 0.0f) - delayL) / static_cast<float>(frames);
    const float stepR = (delayAt(endPhase, 0.25f) - delayR) / static_cast<float>(frames);
    const float size = static_cast<float>(size_);
    auto read = [&](const float* buffer, float position) {
        // One added size is enough, as no delay exceeds the ring. In a ring of 1000, position
        // -14.25 becomes 985.75: cells 985 and 986, weighted 0.25 and 0.75.
        if (position < 0.0f) position += size;
        int i0 = static_cast<int>(position);
        const float frac = position - static_cast<float>(i0);
        if (i0 >= size_) i0 -= size_;  // -0.00001 + size can round up to size
        const int i1 = i0 + 1 >= size_ ? 0 : i0 + 1;
        return buffer[i0] + (buffer[i1] - buffer[i0]) * frac;
    };
    int write = write_;
    for (int i = 0; i < frames;) {
        // Groups of eight in vector form where they fit; the rest one sample at a time.
        if (frames - i >= 8 && (!wet_.Moving() || wet_.Remaining() >= 8)) {
            const float wet = wet_.Current();
            const float wetStep = wet_.Step();
            float* const rings[2] = {bufferL, bufferR};
            float* const io[2] = {left + i, right + i};
            const float delays[2] = {delayL, delayR};
            const float steps[2] = {stepL, stepR};
            // A false result falls through to the single-sample path below, and the group is tried
            // again from the next sample. A ramp with fewer than eight frames left also goes that
            // way, since one constant step cannot land on its target mid-group.
            if (detail::FlangeGroup(rings, size_, write, io, delays, steps, feedback_, wet, wetStep)) {
                wet_.Skip(8);
                write += 8;
                if (write >= size_) write = 0;
                delayL += 8.0f * stepL;
                delayR += 8.0f * stepR;
                i += 8;
                continue;
            }
        }
        const float now = static_cast<float>(write);
        const float delayedL = read(bufferL, now - delayL);
        const float delayedR = read(bufferR, now - delayR);
        // Both taps are read before this write, and the ring takes the dry input, so left[i] must
        // not receive its wet part until afterwards.
        bufferL[write] = left[i] + delayedL * feedback_;
        bufferR[write] = right[i] + delayedR * feedback_;
        if (++write >= size_) write = 0;
        const float wet = wet_.Next();
        left[i] += wet * delayedL;
        right[i] += wet * delayedR;
        delayL += stepL;
        delayR += stepR;
        ++i;
    }
    write_ = write;
    // Keeps only the fraction, so 1.002 becomes 0.002 and the phase stays precise as a float
    // however long the effect runs.
    phase_ = endPhase - std::floor(endPhase);
}

}  // namespace clavis::audio

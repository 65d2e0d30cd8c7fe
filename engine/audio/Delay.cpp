#include "engine/audio/Delay.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/PeekAhead.h"
#include "engine/audio/detail/BlockOps.h"

namespace clavis::audio {

namespace {
constexpr float kWetRampSeconds = 0.02f;
constexpr float kTimeGlideSeconds = 0.1f;
}  // namespace

void Delay::Prepare(int sampleRate, int maxBlock) {
    sampleRate_ = sampleRate;
    maxBlock_ = std::max(1, maxBlock);
    size_ = static_cast<int>(std::ceil(kMaxTimeMs * 0.001f * sampleRate)) + 4;
    for (Channel& channel : channels_) {
        channel.buffer.assign(size_, 0.0f);
        channel.tap.assign(maxBlock_, 0.0f);
        channel.filtered.assign(maxBlock_, 0.0f);
        channel.peekCells.Reserve(PeekAheadFrames(sampleRate));
    }
    peekFrames_ = PeekAheadFrames(sampleRate);
    wet_.SetRampFrames(static_cast<int>(kWetRampSeconds * sampleRate));
    delayFrames_.SetRampFrames(static_cast<int>(kTimeGlideSeconds * sampleRate));
    delayFrames_.SetTarget(static_cast<float>(timeMs_ * static_cast<double>(sampleRate) / 1000.0));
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

// An unknown name gives -1, which SetSetting ignores.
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
            delayFrames_.SetTarget(static_cast<float>(timeMs_ * static_cast<double>(sampleRate_) / 1000.0));
            break;
        // Capped below 1 so that repeats die away; the low-pass adds no gain, as its two weights
        // sum to 1.
        case Feedback: feedback_ = std::clamp(value, 0.0f, 0.95f); break;
        case Damping: damping_ = std::clamp(value, 0.0f, 1.0f); break;
        default: break;
    }
}

void Delay::Process(float* left, float* right, int frames) {
    if (frames <= 0) return;
    if (!wet_.Moving() && wet_.Current() == 0.0f) {
        if (!cleared_ && !peeking_) Reset();
        delayFrames_.Skip(frames);
        return;
    }
    cleared_ = false;
    if (delayFrames_.Moving()) {
        ProcessGliding(left, right, frames);
    } else {
        ProcessSteady(left, right, frames);
    }
}

// A peek writes the cells after write_ (the oldest of the ring, which no tap of
// the next peek frames reads) and moves the tap, the filters and the ramps.
void Delay::BeginPeek() {
    beforePeek_ = {write_, cleared_, {channels_[0].lowpass, channels_[1].lowpass}, wet_, delayFrames_};
    for (Channel& channel : channels_) channel.peekCells.Save(channel.buffer.data(), size_, write_, peekFrames_);
    peeking_ = true;
}

void Delay::EndPeek() {
    if (!peeking_) return;
    for (Channel& channel : channels_) channel.peekCells.Restore();
    write_ = beforePeek_.write;
    cleared_ = beforePeek_.cleared;
    channels_[0].lowpass = beforePeek_.lowpass[0];
    channels_[1].lowpass = beforePeek_.lowpass[1];
    wet_ = beforePeek_.wet;
    delayFrames_ = beforePeek_.delayFrames;
    peeking_ = false;
}

// While the time glides, the tap moves every sample.
void Delay::ProcessGliding(float* left, float* right, int frames) {
    float* bufL = channels_[0].buffer.data();
    float* bufR = channels_[1].buffer.data();
    float lpL = channels_[0].lowpass;
    float lpR = channels_[1].lowpass;
    const float keep = damping_ * 0.7f;
    const float take = 1.0f - keep;
    const float feedback = feedback_;
    for (int i = 0; i < frames; ++i) {
        // At least one frame, because the slot at write_ is filled only after the read. At exactly
        // 1 that slot is the second neighbour, but its weight is 0.
        const float delay = std::clamp(delayFrames_.Next(), 1.0f, static_cast<float>(size_ - 2));
        // With size_ 1000, write_ 10 and a delay of 12.25, this gives -2.25, wrapped to 997.75:
        // slots 997 and 998, weighted 0.25 and 0.75.
        float readPos = static_cast<float>(write_) - delay;
        if (readPos < 0.0f) readPos += static_cast<float>(size_);
        int i0 = static_cast<int>(readPos);
        const float frac = readPos - static_cast<float>(i0);
        if (i0 >= size_) i0 -= size_;  // -0.00001 + size can round up to size
        const int i1 = i0 + 1 >= size_ ? 0 : i0 + 1;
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

// A steady time: the tap sits at a fixed fraction between two samples, so runs of
// samples go through as blocks. A run never reads what it writes (it is no longer
// than the delay) and never crosses the end of the ring.
void Delay::ProcessSteady(float* left, float* right, int frames) {
    const float delay = std::clamp(delayFrames_.Current(), 1.0f, static_cast<float>(size_ - 2));
    const int whole = static_cast<int>(delay);
    // Output i reads between ring[write + i - whole - 1] and the sample after it.
    const float fraction = 1.0f - (delay - static_cast<float>(whole));
    const float keep = damping_ * 0.7f;
    const float take = 1.0f - keep;
    float* io[2] = {left, right};
    while (frames > 0) {
        int read = write_ - whole - 1;
        if (read < 0) read += size_;
        // The last two limits keep the write and the read, which needs one sample beyond the run,
        // inside the ring. With size_ 1000, write_ 5 and whole 100, read is 904 and the run is at
        // most 95.
        int run = std::min({frames, whole, maxBlock_, size_ - write_, size_ - 1 - read});
        // Only read == size_ - 1 leads here, since every other limit is at least 1.
        if (run <= 0) {
            // The tap's pair of samples straddles the end of the ring: one sample the slow way.
            ProcessGliding(io[0], io[1], 1);
            io[0] += 1;
            io[1] += 1;
            frames -= 1;
            continue;
        }
        const float wet = wet_.Current();
        const int ramp = std::min(run, wet_.Remaining());
        const float wetStep = wet_.Step();
        for (Channel& channel : channels_) {
            detail::FractionalTap(channel.buffer.data() + read, fraction, channel.tap.data(), run);
        }
        // The feedback low-pass is a recursion; both channels in one loop overlap their chains.
        {
            const float* tapL = channels_[0].tap.data();
            const float* tapR = channels_[1].tap.data();
            float* filteredL = channels_[0].filtered.data();
            float* filteredR = channels_[1].filtered.data();
            float lowL = channels_[0].lowpass;
            float lowR = channels_[1].lowpass;
            for (int i = 0; i < run; ++i) {
                lowL = tapL[i] * take + lowL * keep;
                lowR = tapR[i] * take + lowR * keep;
                filteredL[i] = lowL;
                filteredR[i] = lowR;
            }
            channels_[0].lowpass = lowL;
            channels_[1].lowpass = lowR;
        }
        for (int c = 0; c < 2; ++c) {
            Channel& channel = channels_[c];
            const float* tap = channel.tap.data();
            // The ring must take the dry input before the next lines add the echo to the same
            // samples.
            detail::MultiplyAdd(channel.buffer.data() + write_, io[c], channel.filtered.data(), feedback_, run);
            detail::AddRamped(io[c], tap, wet, wetStep, ramp);
            // The wet ramp may end inside the run: with 20 steps left in a run of 64, the other 44
            // samples use the target.
            if (ramp < run) detail::AddRamped(io[c] + ramp, tap + ramp, wet_.Target(), 0.0f, run - ramp);
        }
        // Advanced once, after both channels have used the same ramp values.
        wet_.Skip(run);
        write_ += run;
        if (write_ >= size_) write_ = 0;
        io[0] += run;
        io[1] += run;
        frames -= run;
    }
}

}  // namespace clavis::audio

#include "engine/audio/Voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/detail/VoiceKernels.h"

namespace clavis::audio {

namespace {

// Clips hold x × 32767 (the bank, the loop renderer and the file reader round to
// that), so playing them at 1/32767 gives back x but for the rounding.
constexpr float kInt16Scale = 1.0f / 32767.0f;
constexpr double kFixedOne = 4294967296.0;  // 2^32

}  // namespace

void Voice::Start(const ClipData* data, float gain, bool loop) {
    data_ = data && data->Frames() > 0 && data->channels > 0 ? data : nullptr;
    next_ = nullptr;
    leaving_ = nullptr;
    Publish();
    position_ = 0;
    played_ = 0;
    speed_ = 0.0;
    loop_ = loop;
    sustain_ = data_ && data_->HasSustainLoop();
    fadingOut_ = false;
    tone_ = {};
    gain_.SetRampFrames(1);
    gain_.SetTarget(gain);
    gain_.Snap();
}

void Voice::SetGain(float gain, int rampFrames) {
    if (fadingOut_) return;
    gain_.SetRampFrames(rampFrames);
    gain_.SetTarget(gain);
}

void Voice::HoldGain() {
    if (fadingOut_) return;
    gain_.SetTarget(gain_.Current());
}

void Voice::FadeOut(int rampFrames) {
    if (!data_) return;
    fadingOut_ = true;
    gain_.SetRampFrames(rampFrames);
    gain_.SetTarget(0.0f);
    if (gain_.Current() == 0.0f) End();
}

void Voice::Kill() { End(); }

bool Voice::SwitchAt(const ClipData* next, uint64_t gridFrames, int crossfadeFrames) {
    if (!data_ || !loop_ || fadingOut_ || !next || next->Frames() == 0 || next->channels <= 0 || gridFrames == 0) return false;
    const uint64_t grid = gridFrames << 32;
    const uint64_t end = static_cast<uint64_t>(data_->Frames()) << 32;
    const uint64_t into = position_ % grid;
    // The loop's own start is a boundary too, when the grid does not divide its length.
    untilSwitch_ = into == 0 ? 0 : std::min(grid - into, end - std::min(end, position_));
    next_ = next;
    crossfadeFrames_ = std::max(1, crossfadeFrames);
    Publish();
    return true;
}

void Voice::BeginCrossfade() {
    leaving_ = data_;
    data_ = next_;
    next_ = nullptr;
    crossfadeLeft_ = crossfadeFrames_;
    sustain_ = false;
    const uint64_t end = static_cast<uint64_t>(data_->Frames()) << 32;
    if (position_ >= end) position_ %= end;  // a shorter clip than the one left
    Publish();
}

void Voice::ContinueWith(const ClipData* whole) {
    if (next_ || leaving_) return;
    if (!data_ || data_->headFrames == 0 || !whole || whole == data_ || whole->Frames() == 0) return;
    // The interpolation reads two frames ahead: those must still be the exact ones.
    const uint64_t frame = (position_ >> 32) + 2;
    if (frame >= data_->headFrames || frame >= whole->Frames()) return;
    data_ = whole;
    Publish();
    sustain_ = data_->HasSustainLoop() && frame < data_->loopEnd;
}

void Voice::SetTone(float cutoff) {
    tone_ = {};
    if (cutoff > 0.0f && cutoff < 0.5f) tone_.coefficient = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * cutoff);
}

void Voice::End() {
    data_ = nullptr;
    next_ = nullptr;
    leaving_ = nullptr;
    fadingOut_ = false;
    Publish();
}

// A switch moves a PCM from next_ to data_ and data_'s to leaving_: stored in this
// order (leaving, sounding, next) and read in the other (InUseAll), every PCM is in a
// slot the reader has not read yet or in one it reads after the move.
void Voice::Publish() {
    if (peeking_) return;
    inUseLeaving_.store(leaving_, std::memory_order_release);
    inUse_.store(data_, std::memory_order_release);
    inUseNext_.store(next_, std::memory_order_release);
}

int Voice::InUseAll(std::array<const ClipData*, kMaxInUse>& out) const {
    out[0] = inUseNext_.load(std::memory_order_acquire);
    out[1] = inUse_.load(std::memory_order_acquire);
    out[2] = inUseLeaving_.load(std::memory_order_acquire);
    return 3;
}

void Voice::BeginPeek() {
    beforePeek_ = Save();
    peeking_ = true;
}

void Voice::EndPeek() {
    if (!peeking_) return;
    Restore(beforePeek_);
    peeking_ = false;
}

void Voice::Render(float* left, float* right, int frames, double rate) {
    if (tone_.coefficient == 0.0f) {
        RenderDry(left, right, frames, rate);
        return;
    }
    // Filtered: the note goes into a scratch block of its own first, a chunk at a time.
    constexpr int kChunk = 128;
    float dryLeft[kChunk];
    float dryRight[kChunk];
    const float a = tone_.coefficient;
    for (int done = 0; done < frames && data_; done += kChunk) {
        const int n = std::min(kChunk, frames - done);
        std::fill_n(dryLeft, n, 0.0f);
        std::fill_n(dryRight, n, 0.0f);
        RenderDry(dryLeft, dryRight, n, rate);
        float* dry[2] = {dryLeft, dryRight};
        float* out[2] = {left + done, right + done};
        for (int channel = 0; channel < 2; ++channel) {
            float first = tone_.state[channel][0];
            float second = tone_.state[channel][1];
            for (int i = 0; i < n; ++i) {
                first += a * (dry[channel][i] - first);
                second += a * (first - second);
                out[channel][i] += second;
            }
            tone_.state[channel][0] = first;
            tone_.state[channel][1] = second;
        }
    }
}

void Voice::RenderDry(float* left, float* right, int frames, double rate) {
    if (!data_ || frames <= 0) return;
    const uint64_t step = static_cast<uint64_t>(std::max(rate, 0.0) * kFixedOne);
    played_ += step * static_cast<uint64_t>(frames);
    speed_ = std::max(rate, 0.0);
    int done = 0;
    while (done < frames && data_) {
        if (next_ && untilSwitch_ == 0) BeginCrossfade();
        // One span at a time: the gain's ramp, then the steady part after it; a
        // switch's boundary and its cross-fade in short spans of their own.
        const int ramp = gain_.Remaining();
        int span = ramp > 0 ? std::min(ramp, frames - done) : frames - done;
        if (next_ && step > 0) span = static_cast<int>(std::min<uint64_t>(span, (untilSwitch_ + step - 1) / step));
        constexpr int kCrossfadeSpan = 32;  // the gain is held over a span
        if (leaving_) span = std::min({span, crossfadeLeft_, kCrossfadeSpan});
        float gain = gain_.Current() * kInt16Scale;
        float gainStep = leaving_ ? 0.0f : gain_.Step() * kInt16Scale;
        if (gain == 0.0f && gainStep == 0.0f) {
            // Silent but still playing (a faded key goes on until its clip ends): only
            // move on, out of the sustain loop, so that the clip does end.
            if (next_) BeginCrossfade();
            leaving_ = nullptr;
            Publish();
            sustain_ = false;
            if (!Advance(frames - done, step)) End();
            break;
        }
        const uint64_t from = position_;
        float leavingGain = 0.0f, leavingStep = 0.0f;
        if (leaving_) {
            // Linear cross-fade: the clip switched to rises as the one left falls.
            const float total = static_cast<float>(crossfadeFrames_);
            const float risen = static_cast<float>(crossfadeFrames_ - crossfadeLeft_) / total;
            leavingGain = gain * (1.0f - risen);
            leavingStep = -gain / total;
            gain *= risen;
            gainStep = gain_.Current() * kInt16Scale / total;
        }
        const int mixed = data_->channels == 1
                              ? Mix<1>(left + done, right + done, span, step, gain, gainStep)
                              : Mix<2>(left + done, right + done, span, step, gain, gainStep);
        if (leaving_) {
            MixLeaving(left + done, right + done, mixed, from, step, leavingGain, leavingStep);
            if ((crossfadeLeft_ -= mixed) <= 0) {
                leaving_ = nullptr;
                Publish();
            }
        }
        if (next_) untilSwitch_ -= std::min(untilSwitch_, step * static_cast<uint64_t>(mixed));
        gain_.Skip(mixed);
        done += mixed;
        if (mixed < span) { End(); break; }  // reached the end of a clip that does not loop
        if (fadingOut_ && !gain_.Moving()) { End(); break; }
    }
}

void Voice::MixLeaving(float* left, float* right, int frames, uint64_t position, uint64_t step, float gain, float gainStep) {
    const ClipData* sounding = data_;
    const uint64_t reached = position_;
    const bool sustain = sustain_;
    data_ = leaving_;
    sustain_ = false;
    const uint64_t end = static_cast<uint64_t>(data_->Frames()) << 32;
    position_ = position % end;
    if (data_->channels == 1)
        Mix<1>(left, right, frames, step, gain, gainStep);
    else
        Mix<2>(left, right, frames, step, gain, gainStep);
    data_ = sounding;
    position_ = reached;
    sustain_ = sustain;
}

bool Voice::Advance(int frames, uint64_t step) {
    const uint64_t end = static_cast<uint64_t>(data_->Frames()) << 32;
    position_ += step * static_cast<uint64_t>(frames);
    if (position_ < end) return true;
    if (!loop_) return false;
    position_ %= end;
    return true;
}

// Returns how many frames were mixed: fewer than `frames` when a clip that does not
// loop ran out. Whole groups of frames inside the clip go to the vector kernels
// when the processor has them; the edges, loop seams and the rest go frame by frame.
template <int Channels>
int Voice::Mix(float* left, float* right, int frames, uint64_t step, float gain, float gainStep) {
    const int16_t* s = data_->samples.data();
    const int64_t n = static_cast<int64_t>(data_->Frames());
    const int stride = data_->channels;  // clips with more than two channels use the first two
    const bool loop = loop_;
    // In the sustain loop the clip behaves as if it went on from loopEnd with loopStart.
    const bool sustain = sustain_ && !loop;
    const int64_t loopEnd = sustain ? static_cast<int64_t>(data_->loopEnd) : n;
    const int64_t loopLength = sustain ? loopEnd - static_cast<int64_t>(data_->loopStart) : n;
    const uint64_t wrapAt = static_cast<uint64_t>(loopEnd) << 32;
    const uint64_t wrapBy = static_cast<uint64_t>(loopLength) << 32;
    const bool vector = detail::HasVectorMix() && stride == Channels;
    uint64_t pos = position_;

    auto at = [&](int64_t frame, int channel) -> float {
        if (sustain && frame >= loopEnd) frame -= loopLength;
        if (frame < 0 || frame >= n) {
            if (!loop) return 0.0f;
            frame = (frame % n + n) % n;
        }
        return static_cast<float>(s[frame * stride + channel]);
    };

    int i = 0;
    while (i < frames) {
        if (vector && frames - i >= 8) {
            // The kernels stop before any tap reaches loopEnd; the seam goes frame by frame.
            detail::MixCursor cursor{pos, gain, gainStep};
            const int mixed = Channels == 2
                                  ? detail::MixStereoVector(s, loopEnd, cursor, step, left + i, right + i, frames - i)
                                  : detail::MixMonoVector(s, loopEnd, cursor, step, left + i, right + i, frames - i);
            i += mixed;
            pos = cursor.position;
            gain = cursor.gain;
            if (i >= frames) break;
        }
        const int stop = vector ? std::min(frames, i + 8) : frames;
        for (; i < stop; ++i) {
            if (pos >= wrapAt) {
                if (!loop && !sustain) {
                    position_ = pos;
                    return i;
                }
                pos = sustain ? pos - wrapBy : pos % wrapAt;
            }
            // Cubic Hermite (Catmull-Rom) through the samples at k-1 .. k+2, as four
            // weights of the fraction t that both channels share.
            const int64_t k = static_cast<int64_t>(pos >> 32);
            const float t = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
            const float t2 = t * t;
            const float t3 = t2 * t;
            const float w0 = 0.5f * (-t3 + 2.0f * t2 - t);
            const float w1 = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
            const float w2 = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
            const float w3 = 0.5f * (t3 - t2);
            float outL;
            float outR;
            if (k >= 1 && k + 2 < loopEnd) {
                const int16_t* p = s + (k - 1) * stride;
                outL = w0 * p[0] + w1 * p[stride] + w2 * p[2 * stride] + w3 * p[3 * stride];
                outR = Channels == 2 ? w0 * p[1] + w1 * p[stride + 1] + w2 * p[2 * stride + 1] + w3 * p[3 * stride + 1]
                                     : outL;
            } else {
                outL = w0 * at(k - 1, 0) + w1 * at(k, 0) + w2 * at(k + 1, 0) + w3 * at(k + 2, 0);
                outR = Channels == 2 ? w0 * at(k - 1, 1) + w1 * at(k, 1) + w2 * at(k + 1, 1) + w3 * at(k + 2, 1)
                                     : outL;
            }
            left[i] += outL * gain;
            right[i] += outR * gain;
            gain += gainStep;
            pos += step;
        }
    }
    position_ = pos;
    return i;
}

}  // namespace clavis::audio

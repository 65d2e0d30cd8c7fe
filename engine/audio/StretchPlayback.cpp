#include "engine/audio/StretchPlayback.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/PeekAhead.h"

namespace clavis::audio {

namespace detail {
// SoundTouch with its output readable without taking it, for a peek.
class PeekableSoundTouch : public soundtouch::SoundTouch {
public:
    using soundtouch::FIFOProcessor::ptrBegin;
};
}  // namespace detail

namespace {
// Fixed processing lengths (milliseconds): tuned for rhythm, and fixed so that a
// tempo change never makes SoundTouch resize its buffers on the audio thread.
constexpr int kSequenceMs = 40;
constexpr int kSeekWindowMs = 15;
constexpr int kOverlapMs = 8;
}  // namespace

StretchPlayback::StretchPlayback(int sampleRate, int maxBlock) { Prepare(sampleRate, maxBlock); }

StretchPlayback::~StretchPlayback() = default;

void StretchPlayback::Prepare(int sampleRate, int maxBlock) {
    End();
    sampleRate_ = sampleRate;
    maxBlock_ = std::max(maxBlock, kChunkFrames);
    peekFrames_ = PeekAheadFrames(sampleRate);
    stretch_ = std::make_unique<detail::PeekableSoundTouch>();
    stretch_->setChannels(2);
    stretch_->setSampleRate(static_cast<unsigned>(sampleRate));
    stretch_->setSetting(SETTING_USE_QUICKSEEK, 1);
    stretch_->setSetting(SETTING_SEQUENCE_MS, kSequenceMs);
    stretch_->setSetting(SETTING_SEEKWINDOW_MS, kSeekWindowMs);
    stretch_->setSetting(SETTING_OVERLAP_MS, kOverlapMs);
    inLeft_.assign(kChunkFrames, 0.0f);
    inRight_.assign(kChunkFrames, 0.0f);
    interleaved_.assign(2 * static_cast<size_t>(std::max(maxBlock_, kChunkFrames)), 0.0f);
    // Grow every FIFO to its worst case now: the slowest and the fastest tempo, fed in
    // the same chunks and drained in the same blocks as when live.
    Warm(kMinTempo, 2);
    Warm(kMaxTempo, 2);
    stretch_->clear();
    tempo_ = 1.0;
    stretch_->setTempo(tempo_);
    latencyFrames_ = stretch_->getSetting(SETTING_INITIAL_LATENCY);
    gain_.SetRampFrames(1);
    gain_.SetTarget(0.0f);
    gain_.Snap();
}

void StretchPlayback::Warm(double tempo, int seconds) {
    stretch_->setTempo(tempo);
    std::fill(interleaved_.begin(), interleaved_.end(), 0.0f);
    for (int fed = 0; fed < seconds * sampleRate_; fed += kChunkFrames) {
        stretch_->putSamples(interleaved_.data(), kChunkFrames);
        // Drained in small and whole blocks alike.
        while (stretch_->numSamples() >= static_cast<unsigned>(maxBlock_))
            stretch_->receiveSamples(interleaved_.data(), static_cast<unsigned>(maxBlock_));
    }
    // And let it hold a whole block's worth and a peek before a drain, as Fill may.
    while (stretch_->numSamples() < static_cast<unsigned>(2 * maxBlock_ + peekFrames_))
        stretch_->putSamples(interleaved_.data(), kChunkFrames);
    stretch_->receiveSamples(interleaved_.data(), static_cast<unsigned>(maxBlock_));
    stretch_->flush();
}

void StretchPlayback::Start(const ClipData* data, float gain, bool loop) {
    if (peeking_) return;  // a loop started in a peek would throw the stretch's state away
    data_ = data && data->Frames() > 0 && data->channels > 0 ? data : nullptr;
    inUse_.store(data_, std::memory_order_release);
    stretch_->clear();
    reader_.Start(data_, 1.0f, loop);
    flushedFrames_ = 0;
    played_ = 0.0;
    speed_ = 0.0;
    olderFrames_ = 0;
    fadingOut_ = false;
    gain_.SetRampFrames(1);
    gain_.SetTarget(gain);
    gain_.Snap();
}

void StretchPlayback::SetGain(float gain, int rampFrames) {
    if (fadingOut_) return;
    gain_.SetRampFrames(rampFrames);
    gain_.SetTarget(gain);
    if (gain > 0.0f) reader_.SetGain(1.0f, 1);
}

void StretchPlayback::HoldGain() {
    if (fadingOut_) return;
    gain_.SetTarget(gain_.Current());
}

void StretchPlayback::FadeOut(int rampFrames) {
    if (!data_) return;
    fadingOut_ = true;
    gain_.SetRampFrames(rampFrames);
    gain_.SetTarget(0.0f);
    if (gain_.Current() == 0.0f) End();
}

void StretchPlayback::End() {
    data_ = nullptr;
    if (peeking_) return;
    fadingOut_ = false;
    reader_.Kill();
    inUse_.store(nullptr, std::memory_order_release);
}

void StretchPlayback::ApplyTempo(double tempo) {
    tempo = std::isfinite(tempo) ? std::clamp(tempo, kMinTempo, kMaxTempo) : 1.0;
    if (std::abs(tempo - tempo_) < 1e-6) return;
    // The output the stretch holds now was made at the tempo before: it is heard so.
    const int held = static_cast<int>(stretch_->numSamples());
    if (held > 0) {
        const int older = std::min(olderFrames_, held);
        olderTempo_ = (older * olderTempo_ + (held - older) * tempo_) / held;
        olderFrames_ = held;
    }
    tempo_ = tempo;
    stretch_->setTempo(tempo_);
}

void StretchPlayback::Fill(int frames, double rate) {
    // Enough for the fastest tempo, with room for the stretch's own buffering.
    const int limit = 8 + 4 * (frames + latencyFrames_) / kChunkFrames;
    for (int i = 0; i < limit && stretch_->numSamples() < static_cast<unsigned>(frames); ++i) {
        std::fill(inLeft_.begin(), inLeft_.end(), 0.0f);
        std::fill(inRight_.begin(), inRight_.end(), 0.0f);
        if (reader_.Active()) {
            reader_.Render(inLeft_.data(), inRight_.data(), kChunkFrames, rate);
        } else if (flushedFrames_ < latencyFrames_ + kChunkFrames) {
            flushedFrames_ += kChunkFrames;  // the clip ran out: silence pushes its end through
        } else {
            return;
        }
        for (int k = 0; k < kChunkFrames; ++k) {
            interleaved_[2 * k] = inLeft_[k];
            interleaved_[2 * k + 1] = inRight_[k];
        }
        stretch_->putSamples(interleaved_.data(), kChunkFrames);
    }
}

int StretchPlayback::InUseAll(std::array<const ClipData*, kMaxInUse>& out) const {
    const int reading = reader_.InUseAll(out);
    out[static_cast<size_t>(reading)] = InUse();
    return reading + 1;
}

void StretchPlayback::BeginPeek() {
    beforePeek_ = {data_, gain_, fadingOut_};
    peeked_ = 0;
    peeking_ = true;
}

void StretchPlayback::EndPeek() {
    if (!peeking_) return;
    data_ = beforePeek_.data;
    gain_ = beforePeek_.gain;
    fadingOut_ = beforePeek_.fadingOut;
    peeking_ = false;
}

void StretchPlayback::RenderPeek(float* left, float* right, int frames, double rate, double tempo) {
    ApplyTempo(tempo);
    const int want = std::min(frames, peekFrames_ - peeked_);
    if (want <= 0) return;
    Fill(peeked_ + want, rate);
    const int got = std::min(want, static_cast<int>(stretch_->numSamples()) - peeked_);
    const float* ahead = stretch_->ptrBegin() + 2 * static_cast<size_t>(peeked_);
    for (int i = 0; i < got; ++i) {
        const float gain = gain_.Next();
        left[i] += ahead[2 * i] * gain;
        right[i] += ahead[2 * i + 1] * gain;
    }
    peeked_ += std::max(got, 0);
    if (got < want || (fadingOut_ && !gain_.Moving())) End();
}

void StretchPlayback::Render(float* left, float* right, int frames, double rate, double tempo) {
    if (!data_ || frames <= 0) return;
    if (peeking_) {
        RenderPeek(left, right, frames, rate, tempo);
        return;
    }
    ApplyTempo(tempo);
    // Faded to silence: the reader is too, so that it leaves a clip's sustain loop and
    // runs on to the clip's end, as a resampling voice does.
    if (gain_.Current() == 0.0f && !gain_.Moving()) reader_.SetGain(0.0f, 1);
    int done = 0;
    while (done < frames && data_) {
        const int want = std::min(frames - done, maxBlock_);
        Fill(want, rate);
        if (reader_.Active() && reader_.Data() != data_) {
            data_ = reader_.Data();  // switched (SwitchAt); the reader's slots hold both meanwhile
            inUse_.store(data_, std::memory_order_release);
        }
        const int got = static_cast<int>(stretch_->receiveSamples(interleaved_.data(), static_cast<unsigned>(want)));
        for (int i = 0; i < got; ++i) {
            const float gain = gain_.Next();
            left[done + i] += interleaved_[2 * i] * gain;
            right[done + i] += interleaved_[2 * i + 1] * gain;
        }
        done += got;
        const int older = std::min(olderFrames_, got);
        played_ += (older * olderTempo_ + (got - older) * tempo_) * rate;
        olderFrames_ -= older;
        speed_ = (olderFrames_ > 0 ? olderTempo_ : tempo_) * rate;
        if (got < want) { End(); break; }  // a clip that does not loop is over, and so is its stretch
        if (fadingOut_ && !gain_.Moving()) { End(); break; }
    }
}

}  // namespace clavis::audio

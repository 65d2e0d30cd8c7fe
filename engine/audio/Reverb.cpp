/*
 * Adds a reverb tail on top of a stereo signal, in place. Prepare sizes the delay lines and sets
 * the chunk length, and has to run before Process. Process then works chunk by chunk: both inputs
 * are summed to mono, run through each channel's combs and allpasses, mixed across the sides by
 * width, and added at a ramped level. Settings may arrive earlier, since Prepare works out the
 * comb feedback from the stored decay. BeginPeek and EndPeek bracket a trial run of Process whose
 * effects on lines, indices and level are undone.
 */
#include "engine/audio/Reverb.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/PeekAhead.h"
#include "engine/audio/detail/BlockOps.h"

namespace clavis::audio {

namespace {
// Line lengths in samples at 44.1 kHz (mutually prime, so the echoes do not pile up),
// scaled to the device rate in Prepare.
constexpr int kCombTuning[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[] = {556, 441, 341, 225};
// Extra samples, at 44.1 kHz, on every line of the second channel; added before the scaling to the
// device rate.
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kWetScale = 3.0f;
constexpr float kAllpassFeedback = 0.5f;
constexpr float kLevelRampSeconds = 0.03f;
}  // namespace

float Reverb::MillibelsToGain(float millibels) {
    // The negated test also catches NaN, which becomes silence. The cap at 2000 limits the gain to
    // 10; -2000 gives 0.1.
    if (!(millibels > -10000.0f)) return 0.0f;
    return std::pow(10.0f, std::min(millibels, 2000.0f) / 2000.0f);
}

void Reverb::Prepare(int sampleRate, int maxBlock) {
    sampleRate_ = sampleRate;
    const double scale = sampleRate / 44100.0;
    // Starts at the block size and shrinks to the shortest line of either channel. At 48 kHz the
    // shortest allpass is 225 * 48000 / 44100, cut to 244 samples, so a 512-frame block runs as
    // 244 + 244 + 24.
    chunk_ = std::max(1, maxBlock);
    peekFrames_ = PeekAheadFrames(sampleRate);
    for (int c = 0; c < 2; ++c) {
        Channel& channel = channels_[c];
        const int spread = c == 0 ? 0 : kStereoSpread;
        for (int i = 0; i < kCombs; ++i) {
            const int length = std::max(1, static_cast<int>((kCombTuning[i] + spread) * scale));
            channel.combLines[i].assign(length + detail::CombBank::kPadding, 0.0f);
            // Taken after the assign, which may move the storage; resizing a line later would
            // leave this pointer dangling.
            channel.combs.lines[i] = channel.combLines[i].data();
            channel.combs.lengths[i] = length;
            channel.combCells[i].Reserve(peekFrames_);
            channel.combMirrors[i].Reserve(detail::CombBank::kPadding);
            chunk_ = std::min(chunk_, length);
        }
        for (int i = 0; i < kAllpasses; ++i) {
            const int length = std::max(1, static_cast<int>((kAllpassTuning[i] + spread) * scale));
            channel.allpasses[i].buffer.assign(length, 0.0f);
            channel.allpasses[i].peekCells.Reserve(peekFrames_);
            chunk_ = std::min(chunk_, length);
        }
        channel.output.assign(maxBlock, 0.0f);
    }
    input_.assign(maxBlock, 0.0f);
    wet_.SetRampFrames(static_cast<int>(kLevelRampSeconds * sampleRate));
    wet_.Snap();
    // Must precede UpdateFilters, which returns early while this is false.
    prepared_ = true;
    UpdateFilters();
    Reset();
}

// Empties the lines, including the padding behind each comb, and rewinds them. Settings, feedback
// and the level ramp stay as they are.
void Reverb::Reset() {
    for (Channel& channel : channels_) {
        for (int i = 0; i < kCombs; ++i) {
            std::fill(channel.combLines[i].begin(), channel.combLines[i].end(), 0.0f);
            channel.combs.index[i] = 0;
            channel.combs.state[i] = 0.0f;
        }
        for (Allpass& allpass : channel.allpasses) {
            std::fill(allpass.buffer.begin(), allpass.buffer.end(), 0.0f);
            allpass.index = 0;
        }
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

// The level glides to its new target, and decay recomputes the feedback at once; damping and width
// are picked up by the next Process call. An unknown index, such as the -1 from SettingIndex, is
// ignored.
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
        for (int i = 0; i < kCombs; ++i) {
            // A line of 1116 samples at 44.1 kHz with a 2 s decay gets 10^(-3 * 1116 / 88200),
            // about 0.916. The sound passes it some 79 times in 2 s, and 0.916^79 is about 0.001,
            // or -60 dB. Longer lines are passed less often and so get a lower feedback.
            channel.combs.feedback[i] =
                std::pow(10.0f, -3.0f * static_cast<float>(channel.combs.lengths[i]) /
                                    (decaySeconds_ * static_cast<float>(sampleRate_)));
        }
    }
}

// Saves only the cells that peekFrames_ frames can overwrite, not whole lines, so a peek must not
// process more frames than that before EndPeek.
void Reverb::BeginPeek() {
    for (Channel& channel : channels_) {
        // Copies indices, filter state and feedback, but only the pointers to the lines; the
        // samples themselves are saved below.
        channel.combsBeforePeek = channel.combs;
        for (int i = 0; i < kCombs; ++i) {
            const int length = channel.combs.lengths[i];
            channel.combCells[i].Save(channel.combLines[i].data(), length, channel.combs.index[i], peekFrames_);
            // The padding lies past the ring's `length` cells, so the span above does not cover
            // it.
            channel.combMirrors[i].Save(channel.combLines[i].data() + length, detail::CombBank::kPadding, 0,
                                        detail::CombBank::kPadding);
        }
        for (int i = 0; i < kAllpasses; ++i) {
            Allpass& allpass = channel.allpasses[i];
            channel.allpassIndexBeforePeek[i] = allpass.index;
            allpass.peekCells.Save(allpass.buffer.data(), static_cast<int>(allpass.buffer.size()), allpass.index, peekFrames_);
        }
    }
    clearedBeforePeek_ = cleared_;
    wetBeforePeek_ = wet_;
    peeking_ = true;
}

void Reverb::EndPeek() {
    // Without a matching BeginPeek the saved copies are stale, and restoring them would corrupt
    // the tail.
    if (!peeking_) return;
    for (Channel& channel : channels_) {
        for (int i = 0; i < kCombs; ++i) {
            channel.combCells[i].Restore();
            channel.combMirrors[i].Restore();
        }
        channel.combs = channel.combsBeforePeek;
        for (int i = 0; i < kAllpasses; ++i) {
            channel.allpasses[i].peekCells.Restore();
            channel.allpasses[i].index = channel.allpassIndexBeforePeek[i];
        }
    }
    cleared_ = clearedBeforePeek_;
    wet_ = wetBeforePeek_;
    peeking_ = false;
}

// The allpass reads what it wrote a whole line ago, so a chunk no longer than the
// line runs as one loop (in at most two pieces around the wrap).
void Reverb::ProcessAllpass(Allpass& allpass, float* samples, int frames) {
    const int length = static_cast<int>(allpass.buffer.size());
    while (frames > 0) {
        // Stops at the end of the buffer: with length 244, index 200 and 100 frames, the runs are
        // 44 and then 56.
        const int run = std::min(frames, length - allpass.index);
        detail::AllpassRun(allpass.buffer.data() + allpass.index, samples, run, kAllpassFeedback);
        allpass.index += run;
        if (allpass.index >= length) allpass.index = 0;
        samples += run;
        frames -= run;
    }
}

void Reverb::Process(float* left, float* right, int frames) {
    if (frames <= 0) return;
    // A level of zero that is still ramping up does not count as silent. During a peek the reset
    // is held back, because it would wipe whole lines of which only a part was saved.
    if (!wet_.Moving() && wet_.Current() == 0.0f) {
        // Silent: skip the work, and start from an empty room when switched on again.
        if (!cleared_ && !peeking_) Reset();
        return;
    }
    cleared_ = false;
    // The two weights add up to 1: width 1 gives 1 and 0, keeping the sides apart, while width 0
    // gives 0.5 and 0.5, making both sides equal.
    const float mix1 = 0.5f + 0.5f * width_;
    const float mix2 = 0.5f - 0.5f * width_;
    const float damp1 = damping_ * 0.4f;
    for (int offset = 0; offset < frames;) {
        const int n = std::min(chunk_, frames - offset);
        float* l = left + offset;
        float* r = right + offset;
        // Read before the wet signal is added to l and r below, so the reverb's output does not
        // feed back into its own input.
        for (int i = 0; i < n; ++i) input_[i] = (l[i] + r[i]) * kInputGain;
        for (Channel& channel : channels_) {
            channel.combs.damp1 = damp1;
            channel.combs.damp2 = 1.0f - damp1;
        }
        detail::ProcessCombs(channels_[0].combs, channels_[1].combs, input_.data(), channels_[0].output.data(),
                             channels_[1].output.data(), n);
        for (Channel& channel : channels_) {
            for (Allpass& allpass : channel.allpasses) ProcessAllpass(allpass, channel.output.data(), n);
        }
        // Spread across the two sides by the width, then added at the (ramped) level.
        float* outL = channels_[0].output.data();
        float* outR = channels_[1].output.data();
        for (int i = 0; i < n; ++i) {
            // Both values are copied first, since outL is overwritten before outR is computed from
            // it.
            const float a = outL[i];
            const float b = outR[i];
            outL[i] = a * mix1 + b * mix2;
            outR[i] = b * mix1 + a * mix2;
        }
        const float wet = wet_.Current();
        const float wetStep = wet_.Step();
        // With 100 ramp frames left and n = 244, the first 100 samples ramp and the other 144 use
        // the target level.
        const int ramp = std::min(n, wet_.Remaining());
        detail::AddRamped(l, outL, wet, wetStep, ramp);
        detail::AddRamped(r, outR, wet, wetStep, ramp);
        if (ramp < n) {
            const float steady = wet_.Target();  // the ramp ends inside this run
            detail::AddRamped(l + ramp, outL + ramp, steady, 0.0f, n - ramp);
            detail::AddRamped(r + ramp, outR + ramp, steady, 0.0f, n - ramp);
        }
        // Advanced once per chunk, after both sides have used the same starting level and step, so
        // left and right ramp together.
        wet_.Skip(n);
        offset += n;
    }
}

}  // namespace clavis::audio

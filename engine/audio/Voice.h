#pragma once
#include <atomic>
#include <cstdint>

#include "engine/audio/ClipData.h"
#include "engine/audio/LinearSmoother.h"
#include "engine/audio/Playback.h"

namespace clavis::audio {

// The resampling playback: plays one clip's PCM (16-bit, mono or stereo) at any
// rate with 4-point cubic Hermite interpolation, adding into a stereo bus. Gain
// changes are linear ramps. It ignores the tempo factor.
// A clip with a sustain loop (ClipData::loopStart/loopEnd) repeats that segment
// for as long as the voice is audible; a voice faded to silence leaves the loop
// and runs on to the clip's end. A looping voice (SetLoop) repeats the whole clip.
//
// Thread rules: audio thread only, except InUse, which the main thread reads to
// learn whether the voice may still touch a given ClipData.
class Voice final : public Playback {
public:
    // Starts `data` from its first frame at `gain`, at once.
    void Start(const ClipData* data, float gain, bool loop) override;
    void SetGain(float gain, int rampFrames) override;
    // Stops a gain ramp where it is.
    void HoldGain() override;
    // Ramps to silence over rampFrames, then ends.
    void FadeOut(int rampFrames) override;
    void SetLoop(bool loop) override { loop_ = loop; }
    // Ends at once.
    void Kill() override;
    void ContinueWith(const ClipData* whole) override;
    bool SwitchAt(const ClipData* next, uint64_t gridFrames, int crossfadeFrames) override;
    void SetTone(float cutoff) override;

    bool Active() const override { return data_ != nullptr; }
    bool FadingOut() const override { return fadingOut_; }
    const ClipData* Data() const override { return data_; }
    double PlayedFrames() const override { return static_cast<double>(played_) / 4294967296.0; }
    double Speed() const override { return speed_; }

    // Adds `frames` frames into left/right. `rate`: clip frames per output frame.
    void Render(float* left, float* right, int frames, double rate);
    void Render(float* left, float* right, int frames, double rate, double) override { Render(left, right, frames, rate); }

    // The PCM this voice may read, as last published by the audio thread.
    const ClipData* InUse() const override { return inUse_.load(std::memory_order_acquire); }
    int InUseAll(std::array<const ClipData*, kMaxInUse>& out) const override;

    void BeginPeek() override;
    void EndPeek() override;

private:
    void RenderDry(float* left, float* right, int frames, double rate);
    template <int Channels>
    int Mix(float* left, float* right, int frames, uint64_t step, float gain, float gainStep);
    bool Advance(int frames, uint64_t step);  // false when a clip that does not loop ran out
    // Mixes `frames` of the clip being switched away from, from `position` (the same
    // place as the sounding clip's), fading from `gain` by `gainStep`.
    void MixLeaving(float* left, float* right, int frames, uint64_t position, uint64_t step, float gain, float gainStep);
    void BeginCrossfade();
    void End();
    void Publish();

    // The tone filter: the smoothing coefficient of both stages (0: no filter) and
    // each stage's last output, left and right.
    struct Tone {
        float coefficient = 0.0f;
        float state[2][2] = {};
    };

    // What a peek may change.
    struct State {
        const ClipData* data = nullptr;
        uint64_t position = 0;
        LinearSmoother gain;
        bool loop = false;
        bool sustain = false;
        bool fadingOut = false;
        Tone tone;
        const ClipData* next = nullptr;
        uint64_t untilSwitch = 0;
        const ClipData* leaving = nullptr;
        int crossfadeLeft = 0;
        uint64_t played = 0;
        double speed = 0.0;
    };
    State Save() const {
        return {data_, position_, gain_, loop_, sustain_, fadingOut_, tone_, next_, untilSwitch_, leaving_, crossfadeLeft_, played_, speed_};
    }
    void Restore(const State& s) {
        data_ = s.data;
        position_ = s.position;
        gain_ = s.gain;
        loop_ = s.loop;
        sustain_ = s.sustain;
        fadingOut_ = s.fadingOut;
        tone_ = s.tone;
        next_ = s.next;
        untilSwitch_ = s.untilSwitch;
        leaving_ = s.leaving;
        crossfadeLeft_ = s.crossfadeLeft;
        played_ = s.played;
        speed_ = s.speed;
    }

    const ClipData* data_ = nullptr;
    std::atomic<const ClipData*> inUse_{nullptr};
    uint64_t position_ = 0;  // in clip frames, 32.32 fixed point
    uint64_t played_ = 0;    // clip frames since Start, unwrapped, 32.32 (PlayedFrames)
    double speed_ = 0.0;     // the rate of the last Render
    LinearSmoother gain_;
    bool loop_ = false;
    bool sustain_ = false;  // in the clip's sustain loop
    bool fadingOut_ = false;
    Tone tone_;
    // A switch (SwitchAt): the PCM to switch to and how far the boundary is (clip
    // frames, 32.32); then the PCM cross-faded out of, for crossfadeLeft_ more frames.
    const ClipData* next_ = nullptr;
    uint64_t untilSwitch_ = 0;
    const ClipData* leaving_ = nullptr;
    int crossfadeLeft_ = 0;
    int crossfadeFrames_ = 0;
    std::atomic<const ClipData*> inUseNext_{nullptr};
    std::atomic<const ClipData*> inUseLeaving_{nullptr};
    bool peeking_ = false;
    State beforePeek_;
};

}  // namespace clavis::audio

#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "engine/audio/LinearSmoother.h"
#include "engine/audio/Playback.h"
#include "engine/audio/Voice.h"

namespace clavis::audio {

namespace detail {
class PeekableSoundTouch;
}

// The time-stretching playback: plays a clip at the group's tempo factor without
// changing its pitch (SoundTouch's overlap-add stretch). A resampling Voice reads
// the clip at unity gain (so the group's pitch and the clip's sample rate still
// apply); the stretch pulls as much of that input as it needs for each block.
//
// Real-time safety: everything SoundTouch allocates is allocated in Prepare (main
// thread): its sequence, seek window and overlap are fixed lengths, so a new tempo
// never resizes a buffer, and Prepare runs the stretch at the slowest and fastest
// tempo once so that its FIFOs have grown to their worst case. Render, Start and the
// rest never allocate, lock or log.
//
// Latency: the output of a Start begins with the clip's first frame in the same
// block (input is pulled on demand), so a loop starts as promptly as any voice.
// SoundTouch holds back LatencyFrames of input (2673 frames at 48 kHz, 56 ms): a
// tempo change reaches the sound at most that late.
class StretchPlayback final : public Playback {
public:
    static constexpr double kMinTempo = 0.5;
    static constexpr double kMaxTempo = 2.0;

    StretchPlayback(int sampleRate, int maxBlock);
    ~StretchPlayback() override;

    // Main thread, while no device renders.
    void Prepare(int sampleRate, int maxBlock);
    int LatencyFrames() const { return latencyFrames_; }

    void Start(const ClipData* data, float gain, bool loop) override;
    void SetGain(float gain, int rampFrames) override;
    void HoldGain() override;
    void FadeOut(int rampFrames) override;
    void SetLoop(bool loop) override { reader_.SetLoop(loop); }
    void Kill() override { End(); }
    // The switch happens in the clip read into the stretch, so the stretch's output
    // goes on without a seam and the switch is heard where its boundary is heard.
    bool SwitchAt(const ClipData* next, uint64_t gridFrames, int crossfadeFrames) override {
        return !peeking_ && !fadingOut_ && reader_.SwitchAt(next, gridFrames, crossfadeFrames);
    }

    bool Active() const override { return data_ != nullptr; }
    bool FadingOut() const override { return fadingOut_; }
    const ClipData* Data() const override { return data_; }
    // What is heard: the stretch's output from a Start begins with the clip's first
    // frame, and each output frame moves through the clip by the tempo times the rate.
    double PlayedFrames() const override { return played_; }
    double Speed() const override { return speed_; }

    void Render(float* left, float* right, int frames, double rate, double tempo) override;

    const ClipData* InUse() const override { return inUse_.load(std::memory_order_acquire); }
    int InUseAll(std::array<const ClipData*, kMaxInUse>& out) const override;

    // A peek reads the stretch's output ahead without taking it (feeding it more input
    // if need be, as the next blocks would): the only lasting change is that a tempo
    // change made in the next PeekAheadFrames frames reaches the sound that much later.
    void BeginPeek() override;
    void EndPeek() override;

private:
    static constexpr int kChunkFrames = 256;  // input pulled from the clip at a time

    void End();
    void ApplyTempo(double tempo);
    // Feeds the stretch until it holds `frames` frames of output or its input is over.
    void Fill(int frames, double rate);
    void Warm(double tempo, int seconds);
    void RenderPeek(float* left, float* right, int frames, double rate, double tempo);

    std::unique_ptr<detail::PeekableSoundTouch> stretch_;
    Voice reader_;
    const ClipData* data_ = nullptr;
    std::atomic<const ClipData*> inUse_{nullptr};
    LinearSmoother gain_;
    bool fadingOut_ = false;
    double tempo_ = 1.0;
    int sampleRate_ = 48000;
    int maxBlock_ = 0;
    int latencyFrames_ = 0;
    int flushedFrames_ = 0;  // silence fed after a clip that does not loop ran out
    double played_ = 0.0;    // clip frames heard since Start (PlayedFrames)
    double speed_ = 0.0;
    // Output frames the stretch held when the tempo last changed, made at olderTempo_.
    int olderFrames_ = 0;
    double olderTempo_ = 1.0;
    int peekFrames_ = 0;
    bool peeking_ = false;
    int peeked_ = 0;  // output frames the peek has shown so far
    struct PeekState {
        const ClipData* data = nullptr;
        LinearSmoother gain;
        bool fadingOut = false;
    } beforePeek_;
    std::vector<float> inLeft_, inRight_;
    std::vector<float> interleaved_;  // input chunk and output block, stereo
};

}  // namespace clavis::audio

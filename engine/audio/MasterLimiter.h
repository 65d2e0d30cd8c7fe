#pragma once
#include <array>
#include <cstdint>

namespace clavis::audio {

// The last stage of the output: a peak limiter that keeps every sample, and the
// peaks between samples, at or below its ceiling, and delays nothing.
//
// It is a look-ahead limiter that does not wait for its look-ahead: with each block
// it is given the block and what the mix will be over the LookAheadFrames() frames
// after it (the render graph works that out, see RenderGraph::PeekAhead). Per stereo
// frame (both channels share one gain):
//  - the true peak of each frame is estimated by 4x oversampling (a 32-tap
//    windowed-sinc interpolator gives the three points between two samples);
//  - the gain that frame needs is ceiling / peak (1 when the peak is below);
//  - the smallest needed gain over the look-ahead window is taken, released
//    smoothly (exponentially, back towards 1) and averaged over the window once
//    more, so the gain glides down in advance of a peak and never lies above what
//    any frame needs.
// The frames after the block are only what the mix will be if nothing new happens:
// the limiter goes on from the state the block itself left, so the next block is
// measured again as it really is. A sound that was not foreseen (a note started at
// the top of the next block) can make the gain step down where that block begins;
// it still stays under what every frame needs. A last stage without look-ahead (a
// frame over the ceiling is scaled to it at once) catches what the foresight missed,
// such as a block given without its future.
// Below the ceiling the gain is exactly 1, so the output is the input, bit for bit.
//
// Thread rules: Prepare on the main thread while the stage is not live; Process on
// the audio thread, in place, never allocating, locking or logging.
class MasterLimiter {
public:
    static constexpr float kCeilingDecibels = -1.0f;
    static constexpr double kReleaseSeconds = 0.08;  // time constant of the gain's return to 1

    // Clears the state; the look-ahead is PeekAheadFrames(sampleRate).
    void Prepare(int sampleRate);
    void Reset();
    // `future`: the next `futureFrames` frames of the mix after this block, as far as
    // they are known (LookAheadFrames() are used; missing ones count as silence).
    void Process(float* left, float* right, int frames, const float* futureLeft = nullptr,
                 const float* futureRight = nullptr, int futureFrames = 0);

    // How far past a block the limiter wants to see, in frames.
    int LookAheadFrames() const { return lookAhead_; }
    float Ceiling() const { return ceiling_; }
    // The lowest gain applied since the last call (1: the limiter did nothing). Audio thread.
    float TakeLowestGain();

private:
    static constexpr int kTaps = 32;                // interpolator taps per phase
    static constexpr int kDetectDelay = kTaps / 2;  // frames of future a peak estimate needs
    static constexpr int kPhases = 3;               // points between two samples (4x)
    static constexpr int kMaxLookAhead = 320;       // 1.5 ms at 192 kHz, and some

    // What the limiter carries from frame to frame: everything a step changes.
    struct State {
        // Detection history (the last kTaps frames of each channel), doubled so that
        // the newest kTaps frames are always contiguous.
        std::array<float, 2 * kTaps> historyLeft{};
        std::array<float, 2 * kTaps> historyRight{};
        int historyPos = 0;
        // Sliding minimum: a ring of (index, gain), gains increasing from front to back.
        std::array<int64_t, kMaxLookAhead + 1> minIndex{};
        std::array<float, kMaxLookAhead + 1> minGain{};
        int minFront = 0;
        int minCount = 0;
        int64_t frame = 0;
        float reduction = 0.0f;  // 1 - the released gain
        // Moving average of the released gain.
        std::array<float, kMaxLookAhead> average{};
        int averagePos = 0;
        double averageSum = 0.0;
        int belowOne = 0;  // gains in the average window that are not exactly 1
    };

    // Takes the next frame of the stream and gives the gain for the frame
    // lookAhead_ frames before it.
    float Step(float left, float right);
    float TruePeak() const;  // of the frame kDetectDelay behind the newest one
    float NeededGain(float peak) const;
    float WindowMinimum(float gain);  // pushes `gain`, returns the smallest in the window
    float Averaged(float gain);       // pushes `gain`, returns the window's mean
    bool Resting() const;
    void Apply(float* left, float* right, int frame, float gain);

    float ceiling_ = 0.0f;
    float target_ = 0.0f;       // what the gain aims at: a little under the ceiling (see Prepare)
    float releaseKeep_ = 0.0f;  // how much of the gain reduction is left after one frame
    float interpolatorGain_ = 1.0f;  // bound on |interpolated| / max |input|
    int window_ = 1;     // frames of the gain windows
    int lookAhead_ = 0;  // frames of future each frame's gain depends on
    // taps_[j][p]: tap j of phase p (lane 3 stays 0).
    alignas(16) std::array<std::array<float, 4>, kTaps> taps_{};

    State state_;
    State afterBlock_;  // state_ at the block's end, while the future is looked at
    float lowest_ = 1.0f;
};

}  // namespace clavis::audio

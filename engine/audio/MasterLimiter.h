#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace clavis::audio {

// The last stage of the output: a look-ahead peak limiter that keeps every sample,
// and the peaks between samples, at or below its ceiling.
//
// How it works, per stereo frame (both channels share one gain):
//  - the true peak of each frame is estimated by 4x oversampling (a 32-tap
//    windowed-sinc interpolator gives the three points between two samples);
//  - the gain that frame needs is ceiling / peak (1 when the peak is below);
//  - the smallest needed gain over the look-ahead window is taken, released
//    smoothly (exponentially, back towards 1) and averaged over the window once
//    more, so the gain glides down in advance of a peak and never lies above what
//    any frame needs;
//  - the audio is delayed by the look-ahead so that the gain meets it in time.
// Below the ceiling the gain is exactly 1, so the output is the input, bit for bit,
// LatencyFrames() later.
//
// Thread rules: Prepare on the main thread while the stage is not live; Process on
// the audio thread, in place, never allocating, locking or logging.
class MasterLimiter {
public:
    static constexpr float kCeilingDecibels = -1.0f;
    static constexpr double kLookAheadSeconds = 0.0015;  // the whole delay, detection included
    static constexpr double kReleaseSeconds = 0.08;      // time constant of the gain's return to 1

    // Allocates for `sampleRate` and clears the state.
    void Prepare(int sampleRate);
    void Reset();
    void Process(float* left, float* right, int frames);

    // The delay the limiter adds to the output, in frames.
    int LatencyFrames() const { return latency_; }
    float Ceiling() const { return ceiling_; }
    // The lowest gain applied since the last call (1: the limiter did nothing). Audio thread.
    float TakeLowestGain();

private:
    static constexpr int kTaps = 32;            // interpolator taps per phase
    static constexpr int kDetectDelay = kTaps / 2;  // frames of future a peak estimate needs
    static constexpr int kPhases = 3;            // points between two samples (4x)

    float TruePeak() const;  // of the frame kDetectDelay behind the newest one
    float NeededGain(float peak) const;
    float WindowMinimum(float gain);  // pushes `gain`, returns the smallest in the window
    float Averaged(float gain);       // pushes `gain`, returns the window's mean

    float ceiling_ = 0.0f;
    float target_ = 0.0f;  // a hair under the ceiling, for the rounding of gain × sample
    float releaseKeep_ = 0.0f;  // how much of the gain reduction is left after one frame
    float interpolatorGain_ = 1.0f;  // bound on |interpolated| / max |input|
    int window_ = 1;   // frames of the gain windows
    int latency_ = 0;  // audio delay, in frames
    // taps_[j][p]: tap j of phase p (lane 3 stays 0).
    alignas(16) std::array<std::array<float, 4>, kTaps> taps_{};

    // Detection history (the last kTaps frames of each channel), doubled so that
    // the newest kTaps frames are always contiguous.
    std::array<float, 2 * kTaps> historyLeft_{};
    std::array<float, 2 * kTaps> historyRight_{};
    int historyPos_ = 0;

    // Sliding minimum: a ring of (index, gain), gains increasing from front to back.
    std::vector<int64_t> minIndex_;
    std::vector<float> minGain_;
    int minFront_ = 0;
    int minCount_ = 0;
    int64_t frame_ = 0;

    float reduction_ = 0.0f;  // 1 - the released gain

    // Moving average of the released gain.
    std::vector<float> average_;
    int averagePos_ = 0;
    double averageSum_ = 0.0;
    int belowOne_ = 0;  // gains in the average window that are not exactly 1

    // Audio delay lines.
    std::vector<float> delayLeft_;
    std::vector<float> delayRight_;
    int delayPos_ = 0;

    float lowest_ = 1.0f;
};

}  // namespace clavis::audio

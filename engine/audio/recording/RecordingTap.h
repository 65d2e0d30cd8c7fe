#pragma once
#include <atomic>
#include <cstdint>

#include "engine/audio/recording/FrameRing.h"

namespace clavis::audio {

// The point after the master limiter where recording listens: while armed, the
// audio thread copies every block it sends to the device into a ring that a
// writer thread empties. A block that does not fit (the writer fell more than the
// ring's length behind) is dropped and counted, never waited for.
//
// Thread rules: Capture is the audio thread's; everything else the main thread's
// (Ring().Read belongs to one reader at a time: the writer thread while it runs,
// the main thread's Arm under the recorder's lock that keeps the writer out).
class RecordingTap {
public:
    // Frames the ring holds (rounded up to a power of two).
    explicit RecordingTap(size_t ringFrames) : ring_(ringFrames) {}

    // Audio thread, once a block. `streamFrame`: frames rendered before this block;
    // `steadyNanos`: the block's first frame on the steady clock.
    void Capture(const float* left, const float* right, int frames, uint64_t streamFrame, int64_t steadyNanos) {
        int state = state_.load(std::memory_order_acquire);
        if (state == kOff) return;
        if (state == kArming) {
            startFrame_.store(streamFrame, std::memory_order_relaxed);
            startNanos_.store(steadyNanos, std::memory_order_relaxed);
            if (!state_.compare_exchange_strong(state, kOn, std::memory_order_acq_rel)) return;  // disarmed meanwhile
        }
        if (!ring_.Write(left, right, static_cast<size_t>(frames)))
            droppedFrames_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    }

    // Main thread. Arm throws away what an earlier recording left in the ring.
    void Arm() {
        float scrap[512];
        while (ring_.Read(scrap, 256) > 0) {
        }
        droppedFrames_.store(0, std::memory_order_relaxed);
        state_.store(kArming, std::memory_order_release);
    }
    void Disarm() { state_.store(kOff, std::memory_order_release); }
    bool Started() const { return state_.load(std::memory_order_acquire) == kOn; }
    // Where the recording's first frame lies; valid once Started().
    uint64_t StartFrame() const { return startFrame_.load(std::memory_order_relaxed); }
    int64_t StartNanos() const { return startNanos_.load(std::memory_order_relaxed); }
    uint64_t DroppedFrames() const { return droppedFrames_.load(std::memory_order_relaxed); }

    FrameRing& Ring() { return ring_; }

private:
    static constexpr int kOff = 0, kArming = 1, kOn = 2;

    FrameRing ring_;
    std::atomic<int> state_{kOff};
    std::atomic<uint64_t> startFrame_{0};
    std::atomic<int64_t> startNanos_{0};
    std::atomic<uint64_t> droppedFrames_{0};
};

}  // namespace clavis::audio

#pragma once
#include <chrono>
#include <cstdint>

namespace clavis::audio {

// When a note is to start.
//
// DeviceFrame and Steady: when the input event that asked for it happened (a MIDI
// note-on), on one of the two clocks a device can relate its blocks to. Such a note
// starts a fixed delay after it (one device callback), at the exact frame, so that its
// timing does not depend on where in an audio block the event fell. On a device that
// gives no clock (offline rendering) it starts at the next block.
//
// Stream: at a frame of the engine's own output stream (AudioEngine::RenderedFrames
// counts it), exactly, on every device, offline too: for sounds planned ahead (a
// metronome's clicks). A frame already rendered starts at the next block.
//
// A note without a time starts at the next block.
struct PlayTime {
    enum class Clock : uint8_t { None, DeviceFrame, Steady, Stream };

    Clock clock = Clock::None;
    uint32_t deviceFrame = 0;  // the device's own frame counter (JACK's frame time); wraps around
    int64_t steadyNanos = 0;   // std::chrono::steady_clock, since its epoch
    uint64_t streamFrame = 0;  // frames of output rendered before the note's first

    static PlayTime AtDeviceFrame(uint32_t frame) { return {Clock::DeviceFrame, frame, 0, 0}; }
    static PlayTime AtSteady(std::chrono::steady_clock::time_point time) {
        return {Clock::Steady, 0, std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count(), 0};
    }
    static PlayTime AtStreamFrame(uint64_t frame) { return {Clock::Stream, 0, 0, frame}; }
    bool Valid() const { return clock != Clock::None; }
};

}  // namespace clavis::audio

#pragma once
#include <chrono>
#include <cstdint>

namespace clavis::audio {

// When the input event that asked for a note happened (a MIDI note-on), on one of
// the two clocks a device can relate its blocks to. A note with a time starts a
// fixed delay after it (one device callback), at the exact frame, so that its
// timing does not depend on where in an audio block the event fell. A note without
// one, or on a device that gives no clock (offline rendering), starts at the next block.
struct PlayTime {
    enum class Clock : uint8_t { None, DeviceFrame, Steady };

    Clock clock = Clock::None;
    uint32_t deviceFrame = 0;  // the device's own frame counter (JACK's frame time); wraps around
    int64_t steadyNanos = 0;   // std::chrono::steady_clock, since its epoch

    static PlayTime AtDeviceFrame(uint32_t frame) { return {Clock::DeviceFrame, frame, 0}; }
    static PlayTime AtSteady(std::chrono::steady_clock::time_point time) {
        return {Clock::Steady, 0, std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count()};
    }
    bool Valid() const { return clock != Clock::None; }
};

}  // namespace clavis::audio

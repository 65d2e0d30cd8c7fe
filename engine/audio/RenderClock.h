#pragma once
#include <cstdint>

namespace clavis::audio {

// Where the first frame of one render call lies on the device's clocks; a device
// that knows hands it to AudioEngine::Render / RenderPlanar (see PlayTime).
struct RenderClock {
    uint32_t deviceFrame = 0;  // same counter as PlayTime::deviceFrame
    int64_t steadyNanos = 0;   // steady_clock time of that frame, as near as the device can tell
};

}  // namespace clavis::audio

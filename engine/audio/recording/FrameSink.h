#pragma once
#include "engine/core/Result.h"

namespace clavis::audio {

// Where a recording's frames go: a WAV file, or a test's stand-in. Called on the
// recording's writer thread only, never on the audio thread.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual Status Write(const float* interleavedStereo, int frames) = 0;
    virtual Status Finish() = 0;
};

}  // namespace clavis::audio

#pragma once
#include <cstdint>

namespace clavis::audio {

// Where a source's sounding note is, as the audio thread last told (AudioEngine::Position).
struct SourcePosition {
    bool playing = false;     // a note sounds (not fading out after a Stop or a restart)
    uint32_t serial = 0;      // the Play (or other change) it sounds after, as SourceInfo counts them
    double clipFrames = 0.0;  // clip frames from the note's start, counting on through every repeat
    double speed = 0.0;       // clip frames per output frame now (the clip's rate, pitch and tempo)
    uint64_t streamFrame = 0; // the output frame (RenderedFrames) at which this held
};

}  // namespace clavis::audio

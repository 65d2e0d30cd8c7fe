#pragma once
#include <cstddef>
#include <optional>
#include <vector>

namespace clavis::audio {

// Finds a seamless sustain loop in a rendered note, for instruments whose sound
// holds steady while the key is down (organ, strings, winds, pads), and prepares it.
//
// The note is interleaved stereo float, note-on at frame 0 and note-off at
// `holdFrames`. It is asked only for instruments meant to sustain; a note whose
// level near the note-off has fallen below kSteadyRatio of its level just after
// the attack decays after all and gets no loop. The loop ends on an upward zero crossing shortly before
// the note-off; its start is the upward zero crossing, between kMinLoopSeconds and
// kMaxLoopSeconds earlier, whose preceding waveform matches the one before the end
// best (normalised cross-correlation, weighted by how alike the two levels are).
// The last kCrossfadeSeconds before the end are then cross-faded into the frames
// before the start, so that frame loopEnd - 1 leads into loopStart as smoothly as
// loopStart - 1 does.
struct SustainLoop {
    size_t start = 0;
    size_t end = 0;

    static constexpr double kAttackSeconds = 0.6;
    static constexpr double kMarginSeconds = 0.05;  // between the loop's end and the note-off
    static constexpr double kMinLoopSeconds = 1.0;
    static constexpr double kMaxLoopSeconds = 2.5;
    static constexpr double kCrossfadeSeconds = 0.1;
    static constexpr double kSteadyRatio = 0.3;

    // Changes `stereo` (the cross-fade) only when it returns a loop.
    // `steadyFrom`: where the held level is compared from (0: kAttackSeconds, just
    // after the attack); the loop starts after it.
    static std::optional<SustainLoop> Make(std::vector<float>& stereo, size_t holdFrames, int sampleRate,
                                           size_t steadyFrom = 0);
};

}  // namespace clavis::audio

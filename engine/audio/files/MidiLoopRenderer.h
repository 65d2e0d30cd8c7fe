#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/ClipData.h"
#include "engine/core/Result.h"

namespace clavis::audio {

// One loop to render: a Standard MIDI File played by FluidSynth from a SoundFont.
struct MidiLoopSpec {
    std::string name;      // the clip's name
    std::string midiPath;
    std::string fontPath;
    double seconds = 0.0;  // the loop's exact length (beats × 60 / tempo)
    float levelDb = -20.0f;  // RMS level the loop is brought to (dB full scale)
    // When set, the file's bytes (midiPath then only names it in messages).
    std::shared_ptr<const std::vector<unsigned char>> midiData;
    // When above 0, the gain applied instead of the one that brings it to levelDb
    // (another loop's, so that the two play at one level); a peak still lowers it.
    double gain = 0.0;
};

// Renders a MIDI file to a seamless loop: exactly round(seconds × rate) frames, and
// whatever rings on past the end (a cymbal, the last chord, the reverb) is added
// back onto the start, where it rings when the loop comes round again. The level is
// brought to levelDb RMS, and lowered if a peak would pass -0.2 dB full scale.
// 16-bit stereo.
//
// Thread rule: any thread; each call makes its own synth. Making synths and loading
// the samples of the presets the file selects run under `loadLock` when given, since
// those fill FluidSynth's process-wide sample cache; reading the SoundFont's presets
// and the rendering itself do not.
// `gainUsed`, when given, receives the gain the render applied.
Result<std::shared_ptr<ClipData>> RenderMidiLoop(const MidiLoopSpec& spec, int sampleRate, std::mutex* loadLock = nullptr,
                                                 double* gainUsed = nullptr);

// Lets go of the SoundFont this thread keeps loaded for its loops, with the samples
// of the presets its last loop played (about 35 MB for a large font): call when the
// thread has no loop left to render.
void ReleaseMidiLoopFont(std::mutex* loadLock = nullptr);
// Gives back to the system what this thread's renders left free (their buffers and
// synths), where the font stays loaded for loops to come.
void TrimMidiLoopMemory();

}  // namespace clavis::audio

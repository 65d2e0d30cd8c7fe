#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/ClipData.h"
#include "engine/core/Result.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace clavis::audio {

// What one instrument's samples are rendered from.
struct RenderSpec {
    std::string fontPath;      // may be empty when only the fallback exists
    std::string fallbackPath;  // used when fontPath cannot be loaded; may be empty
    int bank = 0;
    int program = 0;
    int velocity = 100;
    double holdSeconds = 1.0;
    double tailSeconds = 1.0;
    float gain = 1.0f;
    float cutoffCents = 0.0f;  // offset of the low-pass filter cutoff
    bool sustainLoop = false;  // a note that holds steady gets a sustain loop (SustainLoop)
};

// Renders single notes with a FluidSynth synth of its own (reverb and chorus
// off): note-on, hold, note-off, tail, trailing silence trimmed, the last
// milliseconds faded out. Int16, stereo, or mono when both channels come out equal.
// A note that holds steady carries a sustain loop found in its held part
// (FluidSynth does not give out the SoundFont's own loop points, and a rendered
// note mixes several samples and modulators anyway).
//
// Thread rule: one thread at a time uses a renderer; renderers share no synth.
// Creating the synth, loading a SoundFont and selecting a preset (which loads its
// samples) happen under loadLock if one is given: FluidSynth keeps loaded sample
// data in a process-wide cache, and its loaders are not known to be safe to run
// in parallel.
class NoteRenderer {
public:
    NoteRenderer(int sampleRate, std::mutex* loadLock = nullptr);
    ~NoteRenderer();
    NoteRenderer(const NoteRenderer&) = delete;
    NoteRenderer& operator=(const NoteRenderer&) = delete;

    Result<std::shared_ptr<ClipData>> Render(const RenderSpec& spec, int note, std::string clipName);

    // Loads the SoundFont now rather than at the first note that needs it (which
    // would wait for it, tens of ms). A file that cannot be loaded is remembered
    // and reported by the Render calls that need it.
    void Preload(const std::string& fontPath);

    // Samples whose absolute value stays below this (full scale 1) count as silence at the end.
    static constexpr float kSilence = 2.5e-4f;  // about -72 dBFS
    static constexpr double kFadeSeconds = 0.01;

private:
    Status EnsureSynth();
    Result<int> LoadFont(const std::string& path);
    Status SelectPreset(const RenderSpec& spec);
    void RenderInto(float* stereoOut, int frames);
    void Silence();

    int sampleRate_;
    std::mutex* loadLock_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::map<std::string, int> fontIds_;
    std::map<std::string, std::string> fontErrors_;  // a damaged file is tried once
    std::string selected_;                          // "<font id>:<bank>:<program>" on channel 0
    std::vector<float> buffer_;
    std::vector<float> flush_;
};

}  // namespace clavis::audio

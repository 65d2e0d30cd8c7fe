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
    // A decaying note (no sustain loop): its note-off comes as soon as it has fallen
    // below kQuietDb, holdSeconds at the latest; still sounding then, it loops its
    // last kSettledSeconds or so, where it has settled on a level of its own.
    bool holdUntilQuiet = false;
};

// Renders single notes with a FluidSynth synth of its own (reverb and chorus
// off): note-on, hold, note-off, tail, trailing silence trimmed, the last
// milliseconds faded out. Int16, stereo, or mono when both channels come out equal.
// A note that holds steady carries a sustain loop found in its held part
// (FluidSynth does not give out the SoundFont's own loop points, and a rendered
// note mixes several samples and modulators anyway).
//
// A head is the start of a note, rendered in well under a millisecond so that a
// key pressed before its sample is ready sounds at once: KeepPreset selects an
// instrument's preset on a channel of its own beforehand, so a head loads
// nothing, and its frames are exactly those Render gives the same note.
//
// Thread rule: one thread at a time uses a renderer; renderers share no synth.
// Creating the synth and selecting a preset (which loads its samples) happen under
// loadLock if one is given: FluidSynth keeps loaded sample data in a process-wide
// cache, which all synths fill and empty. Loading a SoundFont only reads its preset
// structure into this renderer's own synth (samples load when a preset is selected),
// so it runs outside the lock, in parallel with the other renderers' loads.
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

    // Gives each spec a channel of its own for RenderHead. Call once, before any note.
    Status KeepPresets(const std::vector<RenderSpec>& specs);
    // Selects kept spec `kept`'s preset on its channel, once, and keeps it selected so
    // that its samples stay loaded (FluidSynth shares them with every renderer that
    // selects the same preset). A preset that cannot be kept fails every time.
    Status KeepPreset(size_t kept);
    // Unselects kept spec `kept`'s preset, so that FluidSynth frees its samples unless
    // another renderer still selects them; a later KeepPreset selects it again.
    void LetGoPreset(size_t kept);

    // The first `frames` frames of the note Render gives for kept spec `kept`, the
    // very same samples, then kFadeSeconds more fading out (in case the rest comes
    // late); ClipData::headFrames says how many are exact. Once the preset is kept
    // it loads nothing and takes no lock.
    Result<std::shared_ptr<ClipData>> RenderHead(size_t kept, int note, std::string clipName, int frames);

    // Samples whose absolute value stays below this (full scale 1) count as silence at the end.
    static constexpr float kSilence = 2.5e-4f;  // about -72 dBFS
    static constexpr double kFadeSeconds = 0.01;
    // A decaying note is held until its level (RMS of a 53 ms window) falls below this, in dBFS.
    static constexpr double kQuietDb = -60.0;
    // ... but never released earlier than this, so that a head (0.4 s) never holds a note-off.
    static constexpr double kMinDecayingHoldSeconds = 0.5;
    static constexpr double kSettledSeconds = 3.0;

private:
    Status EnsureSynth(int channels);
    Result<int> LoadFont(const std::string& path);
    Status SelectPreset(const RenderSpec& spec, int channel);
    // Note-on to note-off, and the whole note with its tail: whole synth blocks.
    int HoldFrames(const RenderSpec& spec) const;
    int NoteFrames(const RenderSpec& spec) const;
    // Note-on (after a throwaway note of the same key, see PlayNote).
    Status StartNote(const RenderSpec& spec, int channel, int note);
    // Renders the first `frames` frames of the note into buffer_.
    Status PlayNote(const RenderSpec& spec, int channel, int note, int frames);
    // Renders a holdUntilQuiet note with its tail into buffer_; returns the frame of its note-off.
    Result<int> PlayDecayingNote(const RenderSpec& spec, int channel, int note);
    void RenderInto(float* stereoOut, int frames);
    void Silence();
    // The first `frames` frames of buffer_ as 16-bit PCM.
    std::shared_ptr<ClipData> ToClip(int frames, std::string clipName) const;

    int sampleRate_;
    std::mutex* loadLock_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::map<std::string, int> fontIds_;
    std::map<std::string, std::string> fontErrors_;  // a damaged file is tried once
    std::vector<std::string> selected_;             // per channel: "<font id>:<bank>:<program>"
    // Kept spec i plays on channel i + 1; channel 0 is Render's.
    std::vector<RenderSpec> kept_;
    std::vector<std::optional<Status>> keptStatus_;  // empty until tried
    std::vector<float> buffer_;
    std::vector<float> flush_;
};

}  // namespace clavis::audio

#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/audio/files/ClipLoader.h"
#include "engine/audio/files/MidiLoopRenderer.h"
#include "engine/audio/pack/PackReader.h"
#include "engine/core/Result.h"

namespace clavis::audio {

class SampleSource;

// Where clips from files come from, and how they are made.
struct ClipFileOptions {
    std::filesystem::path assetsDir;  // empty: no clips from files
    std::map<std::string, std::string> soundFonts;  // explicit SoundFont per font key, as for the bank
    int sampleRate = 48000;
    ClipRetirer* retirer = nullptr;
    MainThreadQueue* mainThreadQueue = nullptr;
    int workers = 2;  // each keeps its own copy of the font while it renders loops (~20 MB)
    // What renders the clip sets' loops (on the workers): FluidSynth's RenderMidiLoop
    // unless given.
    std::function<Result<std::shared_ptr<ClipData>>(const MidiLoopSpec&, int sampleRate, std::mutex* loadLock, double* gainUsed)>
        renderLoop;
    TaskRunner* tasks = nullptr;  // where the workers run (null: threads of their own)
    // The clip sets' loops render ahead, all of them, once the workers start (true); or
    // each when a source is first given it (false), which then waits for its render.
    bool renderLoopsAhead = true;
    // Loops rendered when chosen keep their PCM up to this many bytes, the ones asked
    // for last first (the last one always); a loop that lost its PCM renders again when
    // next chosen. 0: no limit.
    size_t loopBudgetBytes = 0;
    // Where a platform that cannot render the clip sets' loops (no FluidSynth) has
    // them rendered ahead of time: each loop is the file "<clip name><loopExtension>"
    // read through this reader, once, when a source is about to play it (or, given
    // to a source before, once the first instrument is in). Null:
    // the loops are rendered here from their MIDI files.
    std::shared_ptr<PackReader> loopReader;
    std::string loopExtension = ".opus";
};

// How scene files name samples:
//  - "Piano1/60" is the bank's instrument Piano1 at MIDI note 60, and "bank:Piano1"
//    in a sample array is every note of Piano1 in order;
//  - "sounds/hit.wav" (".wav", ".flac", ".ogg") is that file in the assets folder,
//    read through libsndfile and resampled to the device rate once, on a worker;
//  - a name listed in a clip set, assets/clipsets/*.json, is a MIDI file rendered with
//    FluidSynth into a seamless loop on a worker:
//      { "tempo": 100, "soundFont": "fluid", "levelDb": -20,
//        "clips": [ { "name": "Loops/Drum1", "midi": "loops/drum1_basicrock.mid", "beats": 16 } ] }
//    (length: beats × 60 / tempo seconds exactly).
// A scene service. Without a bank (no instrument file) every bank name gets a
// stand-in clip that never sounds, so the scene still loads and plays silently.
//
// Clips from files start rendering once the bank's first instrument is ready (so the
// first playable key is not delayed), or at once in headless runs when one is played;
// with renderLoopsAhead off, a clip set's loop only once a source is given it.
// A missing file is an error when the scene names it; a damaged one is logged once,
// naming it, when it is read, and its clip stays silent.
class ClipLibrary {
public:
    // waitForPcm: headless runs wait for a sample's rendering before it plays, so
    // that an offline render is the same on every run.
    ClipLibrary(SampleSource* samples, bool waitForPcm, ClipFileOptions files = {});
    ~ClipLibrary();

    // Null, or Lookup's error, for a name that names nothing.
    std::shared_ptr<Clip> Find(std::string_view name) const;
    Result<std::shared_ptr<Clip>> Lookup(std::string_view name) const;
    std::vector<std::shared_ptr<Clip>> Instrument(std::string_view instrument) const;
    bool HasInstrument(std::string_view instrument) const;

    // A source is about to play `clip`: keeps its instrument in use and, in
    // headless runs, waits until the instrument is rendered.
    void BeforePlay(const Clip& clip);
    // A whole instrument was chosen.
    void Selected(std::string_view instrument);

    SampleSource* Samples() const { return bank_; }
    // True in headless runs: nothing waits on screen for a rendering there.
    bool WaitsForPcm() const { return waitForPcm_; }

    // Main thread, once a frame: starts the workers when it is time, installs PCM.
    void Poll();
    // A clip-set clip as its set describes it: its file, its length, and the entry's
    // other text fields as they stand (the library reads none of them). Null for
    // any other clip.
    struct ClipSetEntry {
        std::string midiPath;
        double seconds = 0.0;
        double beats = 0.0;
        std::map<std::string, std::string, std::less<>> fields;
    };
    const ClipSetEntry* ClipSetEntryOf(const Clip& clip) const;
    // A file in the assets folder, or why the name may not be one.
    Result<std::filesystem::path> AssetFile(std::string_view relative) const { return AssetPath(relative); }
    // A new loop rendered like the clip-set clip `like` (its SoundFont, length and
    // gain, so that the two play at one level) from the MIDI file `midi` in memory,
    // on the same workers, ahead of the loops still waiting; headless runs wait for
    // it. Null when `like` is no clip-set clip.
    std::shared_ptr<Clip> RenderLoopLike(const Clip& like, std::string name, std::vector<unsigned char> midi);
    // Whether loops are rendered here from their MIDI files (a clip set has its
    // SoundFont and this build a synth), so that RenderLoopLike can make new ones:
    // false where the loops are read as rendered ahead of time, or stay silent.
    bool RendersLoops() const;
    // Why a clip of the library's will get no PCM: its read or render failed (the
    // error, as logged); empty for any other clip.
    std::string FailureOf(const Clip& clip) const;
    // While kept warm, the loop workers keep the SoundFont and the presets their
    // loops played loaded between loops, so that a loop asked for at once
    // (RenderLoopLike) renders without loading them first; otherwise they let them
    // go whenever they run out of loops (the default).
    void KeepLoopRenderersWarm(bool warm);

    // Every clip of the clip sets (in file order), and whether all have PCM.
    const std::vector<std::shared_ptr<Clip>>& ClipSetClips() const { return setClips_; }
    bool ClipSetsReady() const;
    size_t ClipSetBytes() const;

private:
    std::shared_ptr<Clip> StandIn(const std::string& name) const;
    void LoadClipSets();
    Status LoadClipSet(const std::filesystem::path& file);
    // A clip-set loop read through files_.loopReader when it is first needed.
    void ReadLoopWhenNeeded(const std::shared_ptr<Clip>& clip);
    Result<std::filesystem::path> AssetPath(std::string_view relative) const;
    std::shared_ptr<Clip> NewFileClip(const std::string& name) const;
    // Puts a clip-set loop's render in the queue, once; `first`: ahead of the rest.
    void QueueLoop(const std::shared_ptr<Clip>& clip, bool first);
    void KeepLoopsInBudget();

    SampleSource* bank_;
    bool waitForPcm_;
    ClipFileOptions files_;
    std::shared_ptr<std::atomic<bool>> keepWarm_ = std::make_shared<std::atomic<bool>>(false);  // the workers read it
    std::unique_ptr<ClipLoader> loader_;
    std::chrono::steady_clock::time_point created_;
    bool setsReported_ = false;
    mutable std::map<std::string, std::shared_ptr<Clip>, std::less<>> standIns_;
    std::map<std::string, std::shared_ptr<Clip>, std::less<>> setByName_;
    struct SetLoop {
        ClipSetEntry entry;
        MidiLoopSpec spec;                       // empty fontPath: no SoundFont, silent
        std::shared_ptr<std::atomic<double>> gain;  // the render's, once done (a worker writes it)
        bool queued = false;                     // its render is queued, running or done
    };
    std::map<const Clip*, SetLoop> setLoops_;
    std::vector<std::shared_ptr<Clip>> setClips_;
    mutable std::map<std::string, std::shared_ptr<Clip>, std::less<>> fileClips_;
    // Loops read through files_.loopReader that were given to a source before the
    // first instrument was in: read once it is (the loops' clips hold this too).
    struct LoopReads {
        bool started = false;
        std::vector<std::function<void()>> waiting;
    };
    std::shared_ptr<LoopReads> loopReads_;
};

}  // namespace clavis::audio

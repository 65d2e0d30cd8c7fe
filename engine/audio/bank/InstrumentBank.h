#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/audio/bank/InstrumentDef.h"
#include "engine/audio/bank/NoteRenderer.h"
#include "engine/audio/bank/detail/RenderQueue.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/audio/scene/SampleSource.h"
#include "engine/core/Result.h"
#include "engine/core/TaskRunner.h"

namespace clavis::audio {

struct InstrumentBankOptions {
    // An explicit file per font key ("fluid", "timgm6mb"); "--soundfont PATH" sets "fluid".
    // Keys not given are searched at the standard Debian paths.
    std::map<std::string, std::string> soundFonts;
    size_t budgetBytes = size_t{256} << 20;  // rendered PCM kept in memory
    // Instruments nobody asked for are rendered ahead only while the PCM stays under
    // this (0: the whole budget), so that start-up does not fill the budget at once.
    size_t prefetchBudgetBytes = 0;
    int workers = 0;                         // 0: min(2, hardware threads); the head renderer comes on top
    int sampleRate = 48000;
    bool prefetchFirst = true;   // render the first instrument at once
    bool prefetchOthers = true;  // then the others in order while they fit in the budget
    // An instrument asked for within this window is never dropped; neither is the
    // one asked for most recently, however long ago. (A voice still sounding from a
    // dropped clip is safe anyway: the retirer keeps its PCM until the voice ends.)
    std::chrono::milliseconds pinWindow{500};
    // A press of a note not rendered yet first gets this much of it (0: none), from
    // a renderer of its own that keeps every instrument's preset loaded, so that
    // the key sounds within a millisecond or two; the whole note follows seamlessly.
    double headSeconds = 0.4;
    // Every instrument's hold at most this long (0: as the instruments file says): a
    // decaying note still sounding then loops its settled end. Shorter notes load and
    // keep in less memory (the browser's sample pack).
    double longestHoldSeconds = 0;
    // The head renderer keeps the presets of this many instruments loaded, the ones
    // asked for most recently (0: every instrument's). Each takes up to ~5 MB of
    // FluidSynth's samples; an instrument asked for keeps its preset at once, a few
    // ms before a key of it can be pressed.
    size_t headPresets = 4;
    ClipRetirer* retirer = nullptr;               // given to every clip
    MainThreadQueue* mainThreadQueue = nullptr;   // if set, finished work also wakes the main loop
    TaskRunner* tasks = nullptr;                  // where the workers run (null: threads of their own)
};

// The sampled instruments: one clip per instrument and note, named
// "<instrument>/<note>", created when the bank is loaded and filled with PCM
// rendered from SoundFonts by workers of a task runner (threads, on the desktop).
//
// Rendering order: the instrument a clip's RequestData asked for moves to the
// front of the work list, and the note asked for first goes first within it;
// the first instrument is rendered at start, the others follow in file order as
// long as they fit in the memory budget.
//
// Main-thread handoff: workers never touch a clip. Finished PCM waits in the
// bank until Poll() installs it with Clip::SetData on the main thread. The main
// loop calls Poll() once per frame; with options.mainThreadQueue set, a worker
// also posts a Poll() to that queue, so PCM is installed as soon as the loop
// runs posted work. WaitUntilReady runs Poll() itself.
//
// Heads: a clip asked for with Clip::Need::Now (a key pressed) while its PCM is
// still to come gets a head first (ClipData::headFrames), the start of the note
// rendered at once by the head renderer; the whole note then replaces it, and a
// voice playing the head moves on to it at the same frame. Heads count neither as
// ready nor toward the budget.
//
// Memory budget: at every Poll(), while the bank holds more than the budget, the
// instrument asked for least recently (never asked for counts as oldest) loses
// all its PCM (Clip::SetData(nullptr)). Pinned instruments (see pinWindow) are
// never dropped, so the budget can be exceeded while many instruments are asked
// for within the window; the excess goes once the window has passed.
// A clip's RequestData reaches the bank only while the clip has no PCM, so the
// instrument selector should call Request() when it switches to an instrument that
// is already rendered, to keep its place in the recently-used order.
//
// A missing or damaged SoundFont is logged (naming the Debian package); its
// instruments fall back to the other font, and where none is usable their clips
// simply never get PCM.
//
// Thread rule: every public operation is main-thread only.
class InstrumentBank final : public SampleSource {
public:
    using Clock = std::chrono::steady_clock;

    static Result<std::unique_ptr<InstrumentBank>> Load(const std::string& path, InstrumentBankOptions options = {});
    static std::string DefaultPath();  // the bank file in the assets folder
    // How an instrument's notes are rendered, its fonts' paths left empty.
    static RenderSpec SpecOf(const InstrumentDef& def);

    ~InstrumentBank();
    InstrumentBank(const InstrumentBank&) = delete;
    InstrumentBank& operator=(const InstrumentBank&) = delete;

    // In file order.
    const std::vector<InstrumentDef>& Instruments() const { return defs_; }
    int FirstNote() const { return firstNote_; }
    int LastNote() const { return lastNote_; }

    // Null / empty for an unknown instrument or a note outside the range.
    std::shared_ptr<Clip> GetClip(std::string_view instrument, int note) const override;
    const std::vector<std::shared_ptr<Clip>>& Clips(std::string_view instrument) const override;

    // Marks the instrument as in use and moves whatever of it is not rendered to the front.
    void Request(std::string_view instrument) override;

    bool IsReady(std::string_view instrument) const override;  // every clip has PCM
    // Requests the instrument and installs finished PCM until it is ready, its
    // rendering failed, or the timeout passes.
    Status WaitUntilReady(std::string_view instrument, std::chrono::milliseconds timeout) override;

    // Installs finished PCM, keeps the budget, starts prefetching. Returns the number of clips filled.
    int Poll() override;

    size_t ResidentBytes() const { return residentBytes_; }

    // Whether the head renderer has the instrument's preset loaded, so that a press of
    // any of its notes not rendered yet sounds from a head at once. The first
    // instrument's is kept from start-up on, any other's from when it is asked for
    // (Request, a clip's need) until options.headPresets others were asked for since;
    // never without heads.
    bool HeadReady(std::string_view instrument) const;

    // Held while a synth is made or a preset is selected (which loads its samples
    // into FluidSynth's process-wide cache); others rendering from the same fonts in
    // this process take it too.
    std::mutex& SoundFontLoadLock() { return loadLock_; }
    std::mutex* SoundFontLock() override { return &loadLock_; }
    std::string_view FirstInstrument() const override { return defs_.empty() ? std::string_view() : std::string_view(defs_.front().name); }
    size_t ResidentBytes(std::string_view instrument) const;

    // The SoundFonts the instruments use that were not found, one message each
    // (another font may stand in), and whether any font was found at all.
    const std::vector<std::string>& MissingSoundFonts() const { return missingFonts_; }
    bool HasSoundFont() const { return hasSoundFont_; }

private:
    enum class NoteState { Empty, Queued, Ready, Failed };
    enum class HeadState { None, Asked, Installed };

    struct Slot {
        std::vector<std::shared_ptr<Clip>> clips;
        std::vector<NoteState> states;
        std::vector<HeadState> heads;
        uint32_t generation = 0;
        int readyCount = 0;
        size_t bytes = 0;
        bool used = false;
        Clock::time_point lastUsed{};
        std::string failure;  // set once rendering failed; the instrument is not retried
    };

    struct Finished {
        int instrument;
        int note;
        uint32_t generation;
        std::shared_ptr<ClipData> data;
        std::string error;
        bool head = false;
    };

    InstrumentBank(std::vector<InstrumentDef> defs, int firstNote, int lastNote, InstrumentBankOptions options);
    std::vector<std::string> missingFonts_;
    bool hasSoundFont_ = false;
    void ResolveSoundFonts();
    struct RenderWorker;
    struct HeadWorker;
    void StartWorkers();
    TaskRunner::StepResult RenderStep(RenderWorker& worker);
    TaskRunner::StepResult HeadStep(HeadWorker& worker);
    void KeepHeadPreset(HeadWorker& worker, int instrument);
    void WakeWorkers();
    void Deliver(Finished done);

    int Find(std::string_view instrument) const;  // -1 if unknown
    void Use(int instrument, int note, Clip::Need need = Clip::Need::Soon);
    void AskHead(int instrument, int note);
    void AskKeep(int instrument);
    void DropHeads(int instrument);
    void QueueMissing(int instrument, int firstNote, bool front);
    void Fail(int instrument, const std::string& message);
    void Evict(int instrument);
    void KeepBudget();
    void Prefetch();
    bool IsPinned(int instrument, Clock::time_point now) const;
    size_t EstimateBytes(int instrument) const;

    // Immutable once the workers run; workers read them.
    std::vector<InstrumentDef> defs_;
    std::vector<RenderSpec> specs_;
    int firstNote_;
    int lastNote_;
    InstrumentBankOptions options_;

    // Main thread only.
    std::map<std::string, int, std::less<>> index_;
    std::vector<Slot> slots_;
    size_t residentBytes_ = 0;
    int queuedNotes_ = 0;
    int mostRecent_ = -1;
    int lastKeepAsked_ = -1;  // the head renderer keeps it already (or is about to)
    std::shared_ptr<InstrumentBank*> self_;  // posted Poll() calls hold it weakly

    // Shared with the workers.
    detail::RenderQueue queue_;
    detail::RenderQueue headQueue_;  // notes pressed before their PCM came, for the head renderer
    std::mutex loadLock_;
    std::mutex finishedMutex_;
    std::condition_variable finishedReady_;
    std::vector<Finished> finished_;
    std::atomic<bool> pollPosted_{false};
    std::unique_ptr<std::atomic<bool>[]> headReady_;  // per instrument, set by the head renderer

    std::unique_ptr<TaskRunner> ownTasks_;  // when none was given
    TaskRunner* tasks_ = nullptr;
    std::vector<std::unique_ptr<TaskRunner::Worker>> workers_;  // main thread
    std::unique_ptr<TaskRunner::Worker> headWorker_;            // main thread
};

}  // namespace clavis::audio

/*
 * Holds one clip for each note of each instrument and has workers fill them with PCM rendered from
 * SoundFonts, within a memory budget. A clip's callback or a request ends in Use, which queues the
 * missing notes; RenderStep and HeadStep take jobs on the workers and pass results to Deliver;
 * Poll installs them in the clips, then evicts and prefetches. Only the queues, finished_ and a
 * few atomics are meant for both sides. The slots have no lock, so Use, Poll and whatever else
 * changes them belong on one thread. Each slot's generation number tells late results from current
 * ones.
 */
#include "engine/audio/bank/InstrumentBank.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/audio/bank/InstrumentBankFile.h"
#include "engine/audio/bank/SoundFontCheck.h"
#include "engine/audio/bank/SoundFontLocator.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadTaskRunner.h"

namespace clavis::audio {

namespace {
// Two render a cold instrument's 37 keys in about 100 ms; each more would take
// another ~20 MB for its synth and fonts.
constexpr int kMaxDefaultWorkers = 2;
// A head-queue job that only asks the head renderer to keep the instrument's preset.
constexpr int kKeepOnly = -1;
}  // namespace

// The fonts are resolved before the workers start, because the steps read specs_ and StartWorkers
// reads hasSoundFont_. The prefetch begins at the middle key: for notes 48 to 84 that is 66.
Result<std::unique_ptr<InstrumentBank>> InstrumentBank::Load(const std::string& path, InstrumentBankOptions options) {
    Result<InstrumentBankFile> file = InstrumentBankFile::Load(path);
    if (!file) return Result<std::unique_ptr<InstrumentBank>>(file.AsStatus());
    std::unique_ptr<InstrumentBank> bank(
        new InstrumentBank(std::move(file->instruments), file->firstNote, file->lastNote, std::move(options)));
    bank->ResolveSoundFonts();
    bank->StartWorkers();
    if (bank->options_.prefetchFirst) bank->QueueMissing(0, (bank->firstNote_ + bank->lastNote_) / 2, false);
    return bank;
}

std::string InstrumentBank::DefaultPath() {
#ifdef CLAVIS_DEFAULT_ASSETS_DIR
    return std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/instruments.json";
#else
    // Relative, so it is looked up from the working directory.
    return "assets/instruments.json";
#endif
}

// Leaves the font paths empty; ResolveSoundFonts fills them in. An instrument without sustain is
// held until it is quiet instead of being looped.
RenderSpec InstrumentBank::SpecOf(const InstrumentDef& def) {
    RenderSpec spec;
    spec.bank = def.bank;
    spec.program = def.program;
    spec.velocity = def.velocity;
    spec.holdSeconds = def.holdSeconds;
    spec.tailSeconds = def.tailSeconds;
    spec.gain = def.gain;
    spec.cutoffCents = def.cutoffCents;
    spec.sustainLoop = def.sustain;
    spec.holdUntilQuiet = !def.sustain;
    return spec;
}

InstrumentBank::InstrumentBank(std::vector<InstrumentDef> defs, int firstNote, int lastNote,
                               InstrumentBankOptions options)
    : defs_(std::move(defs)), firstNote_(firstNote), lastNote_(lastNote), options_(std::move(options)),
      self_(std::make_shared<InstrumentBank*>(this)), headReady_(new std::atomic<bool>[defs_.size()]) {
    // A runner from the options is used but not owned. Without one the bank makes its own and
    // keeps it in ownTasks_.
    tasks_ = options_.tasks;
    if (!tasks_) {
        ownTasks_ = std::make_unique<ThreadTaskRunner>();
        tasks_ = ownTasks_.get();
    }
    const int noteCount = lastNote_ - firstNote_ + 1;
    // The cap goes into the definitions themselves, before SpecOf copies them, so the rendering
    // and the size estimate both use the shortened hold.
    if (options_.longestHoldSeconds > 0)
        for (InstrumentDef& def : defs_) def.holdSeconds = std::min(def.holdSeconds, options_.longestHoldSeconds);
    slots_.resize(defs_.size());
    for (size_t i = 0; i < defs_.size(); ++i) {
        index_.emplace(defs_[i].name, static_cast<int>(i));
        headReady_[i].store(false, std::memory_order_relaxed);
        Slot& slot = slots_[i];
        slot.states.assign(static_cast<size_t>(noteCount), NoteState::Empty);
        slot.heads.assign(static_cast<size_t>(noteCount), HeadState::None);
        for (int note = firstNote_; note <= lastNote_; ++note) {
            auto clip = std::make_shared<Clip>(defs_[i].name + "/" + std::to_string(note), options_.retirer);
            // The callback carries its own instrument and note, so that Use knows which key to
            // render first.
            clip->SetOnNeeded([this, i, note](Clip&, Clip::Need need) { Use(static_cast<int>(i), note, need); });
            slot.clips.push_back(std::move(clip));
        }
    }
}

// The queues stop first, then the workers go, and only then are the clips and the rest taken
// apart, since a running step still uses the bank's specs, queues and finished list.
InstrumentBank::~InstrumentBank() {
    queue_.Stop();
    headQueue_.Stop();
    workers_.clear();  // each after the note it may be rendering
    headWorker_.reset();
    // Clips may outlive the bank (audio sources hold them); they must not call back into it.
    for (Slot& slot : slots_)
        for (auto& clip : slot.clips) clip->SetOnNeeded(nullptr);
    // A Poll that still waits in the main thread's queue holds only a weak pointer to this; its
    // lock fails and it does nothing.
    self_.reset();
}

// Finds and checks the fonts, then gives each instrument a spec with its own font, a fallback, or
// both. Problems are logged and listed as missing only for fonts that some instrument names.
void InstrumentBank::ResolveSoundFonts() {
    SoundFontLocator locator(options_.soundFonts);
    std::set<std::string> used;
    for (const InstrumentDef& def : defs_) used.insert(def.soundFont);

    std::map<std::string, std::string> paths;
    std::map<std::string, std::string> errors;
    // Known fonts that no instrument names are looked for too, because they can stand in for one
    // that is missing.
    for (const std::string& key : SoundFontLocator::KnownKeys()) {
        Result<std::string> found = locator.Find(key);
        if (found) {
            std::vector<SoundFontCheck::Preset> presets;
            // The check covers just the presets this bank's instruments take from the font.
            for (const InstrumentDef& def : defs_)
                if (def.soundFont == key) presets.push_back({def.bank, def.program});
            if (std::string problem = SoundFontCheck::Verify(*found, presets); !problem.empty()) {
                errors[key] = "SoundFont \"" + key + "\" at " + *found + " " + problem;
                Log::Error("instrument bank: " + errors[key]);
                if (used.count(key)) missingFonts_.push_back(errors[key]);
            } else {
                paths[key] = *found;
            }
        } else {
            errors[key] = found.Message();
            if (used.count(key)) {
                Log::Error("instrument bank: " + found.Message());
                missingFonts_.push_back(found.Message());
            }
        }
    }

    hasSoundFont_ = !paths.empty();
    specs_.resize(defs_.size());
    std::set<std::string> fallbackLogged;
    for (size_t i = 0; i < defs_.size(); ++i) {
        const InstrumentDef& def = defs_[i];
        RenderSpec& spec = specs_[i];
        spec = SpecOf(def);
        if (auto it = paths.find(def.soundFont); it != paths.end()) spec.fontPath = it->second;
        // Any other font stands in if this one turns out to be missing or damaged.
        for (const auto& [key, path] : paths) {
            // The map is sorted, so the fallback is the first other key. With fonts a, b and c
            // found, instruments of a fall back to b, those of b and c to a.
            if (key != def.soundFont) {
                spec.fallbackPath = path;
                // The insert succeeds once per font name, which gives one warning for a missing
                // font however many instruments use it.
                if (spec.fontPath.empty() && fallbackLogged.insert(def.soundFont).second)
                    Log::Warning("instrument bank: instruments of SoundFont \"" + def.soundFont + "\" use \"" + key +
                                 "\" instead");
                break;
            }
        }
        // An instrument without a font has failed from the start: a non-empty failure keeps
        // QueueMissing and AskHead from queueing anything for it.
        if (spec.fontPath.empty() && spec.fallbackPath.empty())
            slots_[i].failure = def.name + ": " + errors[def.soundFont];
    }
}

// A note renderer's synth, made on the worker's first step (on its thread, where
// it has one) and let go when the worker ends.
struct InstrumentBank::RenderWorker {
    std::unique_ptr<NoteRenderer> renderer;
};
struct InstrumentBank::HeadWorker {
    std::unique_ptr<NoteRenderer> renderer;
    std::vector<int> kept;  // the instruments whose presets it keeps, most recently asked for first
};

void InstrumentBank::StartWorkers() {
    int count = options_.workers;
    if (count <= 0) {
        int hardware = static_cast<int>(std::thread::hardware_concurrency());
        // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one
        // worker. Eight cores give two.
        count = std::clamp(hardware, 1, kMaxDefaultWorkers);
    }
    TaskRunner::WorkerOptions options;
    options.name = "clavis-bank";
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_shared<RenderWorker>();
        // The step holds its worker's state, so the renderer lives as long as the runner keeps the
        // step.
        workers_.push_back(tasks_->Start([this, worker] { return RenderStep(*worker); }, options));
    }
    // Heads get a worker of their own, so that a short beginning need not wait behind whole notes.
    // Without a font there is nothing for it to render.
    if (options_.headSeconds > 0 && hasSoundFont_) {
        options.name = "clavis-heads";
        auto worker = std::make_shared<HeadWorker>();
        headWorker_ = tasks_->Start([this, worker] { return HeadStep(*worker); }, options);
    }
}

void InstrumentBank::WakeWorkers() {
    for (auto& worker : workers_) worker->Wake();
}

// Does one job per call and reports Idle when the queue is empty. It reads defs_ and specs_
// without a lock, which holds only while neither changes after the workers have started.
TaskRunner::StepResult InstrumentBank::RenderStep(RenderWorker& worker) {
    if (!worker.renderer) {
        worker.renderer = std::make_unique<NoteRenderer>(options_.sampleRate, &loadLock_);
        // The first instrument's font is read now: loaded at its first note, it would make
        // that note wait (about 25 ms). Any other font is read when a note first needs it,
        // so a worker holds the presets (6 to 12 MB a font) only of fonts it renders from.
        if (!specs_.empty()) {
            const RenderSpec& first = specs_.front();
            if (const std::string& font = first.fontPath.empty() ? first.fallbackPath : first.fontPath; !font.empty())
                worker.renderer->Preload(font);
        }
    }
    detail::RenderJob job;
    if (!queue_.TryPop(job)) return TaskRunner::StepResult::Idle;
    // The job's generation travels with the result, so that Poll can tell whether the instrument
    // was evicted or failed in the meantime.
    Finished done{job.instrument, job.note, job.generation, nullptr, {}};
    std::string name = defs_[static_cast<size_t>(job.instrument)].name + "/" + std::to_string(job.note);
    auto rendered = worker.renderer->Render(specs_[static_cast<size_t>(job.instrument)], job.note, std::move(name));
    if (rendered) done.data = std::move(*rendered);
    else done.error = rendered.Message();
    Deliver(std::move(done));
    return TaskRunner::StepResult::Worked;
}

// Keeps a list of presets with the most recently asked for in front. With a limit of 2 and 5, 3 in
// the list, asking for 8 gives 8, 5, 3, and 3 is let go.
void InstrumentBank::KeepHeadPreset(HeadWorker& worker, int instrument) {
    std::vector<int>& kept = worker.kept;
    auto at = std::find(kept.begin(), kept.end(), instrument);
    // On an empty list begin equals end, so the second test is what tells "already in front" from
    // "not there".
    if (at == kept.begin() && at != kept.end()) return;
    if (at != kept.end()) kept.erase(at);
    kept.insert(kept.begin(), instrument);
    const bool ok = worker.renderer->KeepPreset(static_cast<size_t>(instrument)).Ok();
    headReady_[static_cast<size_t>(instrument)].store(ok, std::memory_order_release);
    // Zero means no limit beyond the number of instruments. The limit is at least one, so the
    // preset just asked for stays.
    const size_t limit = options_.headPresets > 0 ? options_.headPresets : specs_.size();
    while (kept.size() > limit) {
        // The flag goes down before the preset does, so that HeadReady does not promise a preset
        // already let go.
        headReady_[static_cast<size_t>(kept.back())].store(false, std::memory_order_release);
        worker.renderer->LetGoPreset(static_cast<size_t>(kept.back()));
        kept.pop_back();
    }
}

TaskRunner::StepResult InstrumentBank::HeadStep(HeadWorker& worker) {
    if (!worker.renderer) {
        worker.renderer = std::make_unique<NoteRenderer>(options_.sampleRate, &loadLock_);
        // A kept preset stays selected on a channel of its own, so a head loads nothing
        // (the workers' synths share its samples meanwhile). Only the instruments asked
        // for most recently are kept: all 36 would hold ~60 MB of FluidR3's samples.
        (void)worker.renderer->KeepPresets(specs_);
        if (!specs_.empty()) KeepHeadPreset(worker, 0);  // the instrument a player meets first
    }
    detail::RenderJob job;
    if (!headQueue_.TryPop(job)) return TaskRunner::StepResult::Idle;
    // Done for a note's head as well as for a keep-only job, since RenderHead works on a preset
    // that is kept.
    KeepHeadPreset(worker, job.instrument);
    if (job.note == kKeepOnly) return TaskRunner::StepResult::Worked;
    Finished done{job.instrument, job.note, job.generation, nullptr, {}, true};
    std::string name = defs_[static_cast<size_t>(job.instrument)].name + "/" + std::to_string(job.note);
    // A head of 0.25 s at 48000 Hz is 12000 frames.
    const int frames = static_cast<int>(options_.headSeconds * options_.sampleRate);
    auto rendered = worker.renderer->RenderHead(static_cast<size_t>(job.instrument), job.note, std::move(name), frames);
    // The head stays Asked, so AskHead does not ask for it again while the whole note is on its
    // way.
    if (!rendered) return TaskRunner::StepResult::Worked;  // the whole note's rendering says what is wrong
    done.data = std::move(*rendered);
    Deliver(std::move(done));
    return TaskRunner::StepResult::Worked;
}

// Runs on the workers' threads. It only appends to finished_ under the lock; the clips themselves
// are left to Poll.
void InstrumentBank::Deliver(Finished done) {
    {
        std::lock_guard lock(finishedMutex_);
        finished_.push_back(std::move(done));
    }
    // Wakes WaitUntilReady, which may be sleeping on finished_.
    finishedReady_.notify_all();
    // Only the result that raises the flag posts a Poll; those that follow are picked up by the
    // same one.
    if (options_.mainThreadQueue && !pollPosted_.exchange(true)) {
        options_.mainThreadQueue->Post([alive = std::weak_ptr<InstrumentBank*>(self_)] {
            if (auto bank = alive.lock()) (*bank)->Poll();
        });
    }
}

int InstrumentBank::Find(std::string_view instrument) const {
    auto it = index_.find(instrument);
    return it == index_.end() ? -1 : it->second;
}

// Returns null for an unknown name or a note out of range. A clip that is returned may still be
// without samples.
std::shared_ptr<Clip> InstrumentBank::GetClip(std::string_view instrument, int note) const {
    int i = Find(instrument);
    if (i < 0 || note < firstNote_ || note > lastNote_) return nullptr;
    return slots_[static_cast<size_t>(i)].clips[static_cast<size_t>(note - firstNote_)];
}

const std::vector<std::shared_ptr<Clip>>& InstrumentBank::Clips(std::string_view instrument) const {
    // Gives an unknown name an empty list to refer to, which outlives the call.
    static const std::vector<std::shared_ptr<Clip>> none;
    int i = Find(instrument);
    return i < 0 ? none : slots_[static_cast<size_t>(i)].clips;
}

void InstrumentBank::Request(std::string_view instrument) {
    int i = Find(instrument);
    if (i >= 0) Use(i, (firstNote_ + lastNote_) / 2);
}

bool InstrumentBank::IsReady(std::string_view instrument) const {
    int i = Find(instrument);
    // Counts whole notes only: neither an installed head nor a failed note makes an instrument
    // ready.
    return i >= 0 && slots_[static_cast<size_t>(i)].readyCount == static_cast<int>(slots_[static_cast<size_t>(i)].clips.size());
}

size_t InstrumentBank::ResidentBytes(std::string_view instrument) const {
    int i = Find(instrument);
    return i < 0 ? 0 : slots_[static_cast<size_t>(i)].bytes;
}

bool InstrumentBank::HeadReady(std::string_view instrument) const {
    int i = Find(instrument);
    // Pairs with the release stores in KeepHeadPreset, which the head worker makes on its own
    // thread.
    return i >= 0 && headReady_[static_cast<size_t>(i)].load(std::memory_order_acquire);
}

// The order matters. QueueMissing takes only Empty notes, so notes a prefetch has already queued
// are left to Prioritize. AskHead comes last because it wants the note to be Queued.
void InstrumentBank::Use(int instrument, int note, Clip::Need need) {
    Slot& slot = slots_[static_cast<size_t>(instrument)];
    slot.used = true;
    slot.lastUsed = Clock::now();
    mostRecent_ = instrument;
    AskKeep(instrument);
    QueueMissing(instrument, note, true);
    queue_.Prioritize(instrument, note);
    if (need == Clip::Need::Now) AskHead(instrument, note);
}

void InstrumentBank::AskHead(int instrument, int note) {
    Slot& slot = slots_[static_cast<size_t>(instrument)];
    const size_t index = static_cast<size_t>(note - firstNote_);
    // A head is worth rendering only while the whole note is still to come, and only once: a Ready
    // note, or a head already asked for or installed, is passed over.
    if (options_.headSeconds <= 0 || !hasSoundFont_ || !slot.failure.empty() || slot.states[index] != NoteState::Queued ||
        slot.heads[index] != HeadState::None)
        return;
    slot.heads[index] = HeadState::Asked;
    headQueue_.Enqueue(instrument, slot.generation, {note}, true);
    if (headWorker_) headWorker_->Wake();
}

void InstrumentBank::AskKeep(int instrument) {
    // The one asked for last is kept anyway: the head renderer lets go of the oldest only.
    if (instrument == lastKeepAsked_ || options_.headSeconds <= 0 || !hasSoundFont_) return;
    lastKeepAsked_ = instrument;
    headQueue_.Enqueue(instrument, slots_[static_cast<size_t>(instrument)].generation, {kKeepOnly}, true);
    if (headWorker_) headWorker_->Wake();
}

// The firstNote here is the note to begin with, not the low end of the range, which is firstNote_.
void InstrumentBank::QueueMissing(int instrument, int firstNote, bool front) {
    Slot& slot = slots_[static_cast<size_t>(instrument)];
    if (!slot.failure.empty()) return;
    std::vector<int> notes;
    for (int note = firstNote_; note <= lastNote_; ++note)
        if (slot.states[static_cast<size_t>(note - firstNote_)] == NoteState::Empty) notes.push_back(note);
    // Nearest to the note asked for first, so the keys around it become playable first.
    std::stable_sort(notes.begin(), notes.end(),
                     [firstNote](int a, int b) { return std::abs(a - firstNote) < std::abs(b - firstNote); });
    // Marked before the next request can come, so that a note is not queued twice. The count must
    // match these marks, as Prefetch waits for it to reach zero.
    for (int note : notes) slot.states[static_cast<size_t>(note - firstNote_)] = NoteState::Queued;
    queuedNotes_ += static_cast<int>(notes.size());
    queue_.Enqueue(instrument, slot.generation, notes, front);
    WakeWorkers();
}

int InstrumentBank::Poll() {
    // Lowered before the batch is taken: a result that arrives after the swap then posts another
    // Poll. The other way round, one arriving in between could be left in finished_ with no Poll
    // on its way.
    pollPosted_.store(false);
    std::vector<Finished> batch;
    {
        std::lock_guard lock(finishedMutex_);
        // The swap keeps the lock short; the workers can deliver again while the batch is being
        // installed.
        batch.swap(finished_);
    }
    int installed = 0;
    for (Finished& done : batch) {
        Slot& slot = slots_[static_cast<size_t>(done.instrument)];
        size_t index = static_cast<size_t>(done.note - firstNote_);
        // Drops results from before an eviction or failure, and heads that come after their whole
        // note. queuedNotes_ is left alone here: Evict and Fail have already counted those notes
        // out.
        if (done.generation != slot.generation || slot.states[index] != NoteState::Queued) continue;
        if (done.head) {
            if (slot.heads[index] != HeadState::Asked) continue;
            // Until the whole note replaces it.
            slot.clips[index]->SetData(std::move(done.data));
            slot.heads[index] = HeadState::Installed;
            ++installed;
            continue;
        }
        --queuedNotes_;
        if (!done.data) {
            // Set before Fail, which counts out the notes still Queued; this one was counted out
            // above. Fail also raises the generation, so the instrument's other results in this
            // batch are dropped.
            slot.states[index] = NoteState::Failed;
            Fail(done.instrument, done.error);
            continue;
        }
        // The size is read before the data is moved into the clip.
        slot.bytes += done.data->Bytes();
        residentBytes_ += done.data->Bytes();
        slot.clips[index]->SetData(std::move(done.data));
        slot.states[index] = NoteState::Ready;
        // The clip now holds the whole note. Were its head still Installed, a later DropHeads
        // would empty the clip.
        slot.heads[index] = HeadState::None;
        ++slot.readyCount;
        ++installed;
    }
    // The budget comes first, so that Prefetch works with the memory left after any eviction.
    KeepBudget();
    Prefetch();
    return installed;
}

// Polls by itself, so it needs no main loop running, and must be called on the thread that
// otherwise polls. An instrument that has failed returns its error at once instead of using up the
// timeout.
Status InstrumentBank::WaitUntilReady(std::string_view instrument, std::chrono::milliseconds timeout) {
    int i = Find(instrument);
    if (i < 0) return Status::Error("unknown instrument \"" + std::string(instrument) + "\"");
    // Fixed once, so that notes trickling in do not extend the wait.
    const Clock::time_point deadline = Clock::now() + timeout;
    Use(i, (firstNote_ + lastNote_) / 2);
    const Slot& slot = slots_[static_cast<size_t>(i)];
    for (;;) {
        Poll();
        if (!slot.failure.empty()) return Status::Error(slot.failure);
        if (IsReady(instrument)) return {};
        std::unique_lock lock(finishedMutex_);
        // The condition is checked under the lock before sleeping, so a result delivered since the
        // Poll above is not missed.
        if (!finishedReady_.wait_until(lock, deadline, [this] { return !finished_.empty(); })) {
            return Status::Error(std::string(instrument) + ": " + std::to_string(slot.readyCount) + " of " +
                                 std::to_string(slot.clips.size()) + " samples ready after " +
                                 std::to_string(timeout.count()) + " ms");
        }
    }
}

void InstrumentBank::Fail(int instrument, const std::string& message) {
    Slot& slot = slots_[static_cast<size_t>(instrument)];
    // The first error stays, and the instrument is logged once.
    if (!slot.failure.empty()) return;
    slot.failure = defs_[static_cast<size_t>(instrument)].name + ": " + message;
    Log::Error("instrument bank: " + slot.failure);
    // The rest would fail the same way.
    queue_.Cancel(instrument);
    DropHeads(instrument);
    // Notes that are Ready keep their samples and can still be played. The others go back to
    // Empty, but the failure text keeps QueueMissing from queueing them again.
    for (NoteState& state : slot.states) {
        if (state == NoteState::Queued) {
            state = NoteState::Empty;
            --queuedNotes_;
        }
    }
    // A note a worker is rendering right now cannot be cancelled; the new generation makes Poll
    // drop its result.
    ++slot.generation;
}

// Takes back all samples of an instrument, but keeps the clip objects, so that those who hold them
// can ask for the notes again.
void InstrumentBank::Evict(int instrument) {
    Slot& slot = slots_[static_cast<size_t>(instrument)];
    queue_.Cancel(instrument);
    DropHeads(instrument);
    for (size_t n = 0; n < slot.states.size(); ++n) {
        if (slot.states[n] == NoteState::Ready) slot.clips[n]->SetData(nullptr);
        if (slot.states[n] == NoteState::Queued) --queuedNotes_;
        // Failed stays, since rendering the note again would bring the same error.
        if (slot.states[n] != NoteState::Failed) slot.states[n] = NoteState::Empty;
    }
    // The shift gives whole megabytes, rounded down: 6000000 bytes are logged as 5 MB.
    Log::Debug("instrument bank: dropped the samples of " + defs_[static_cast<size_t>(instrument)].name + " (" +
               std::to_string(slot.bytes >> 20) + " MB) to stay within the memory budget");
    // The total is lowered before slot.bytes is cleared, as it needs the old value.
    residentBytes_ -= slot.bytes;
    slot.bytes = 0;
    slot.readyCount = 0;
    ++slot.generation;
}

// Both callers raise the generation afterwards, so a head still being rendered is dropped when it
// arrives.
void InstrumentBank::DropHeads(int instrument) {
    Slot& slot = slots_[static_cast<size_t>(instrument)];
    headQueue_.Cancel(instrument);
    for (size_t n = 0; n < slot.heads.size(); ++n) {
        // A clip holding a head would never ask for its note again.
        if (slot.heads[n] == HeadState::Installed) slot.clips[n]->SetData(nullptr);
        slot.heads[n] = HeadState::None;
    }
}

bool InstrumentBank::IsPinned(int instrument, Clock::time_point now) const {
    const Slot& slot = slots_[static_cast<size_t>(instrument)];
    // The used flag is tested first, because lastUsed means nothing for an instrument never asked
    // for.
    return instrument == mostRecent_ || (slot.used && now - slot.lastUsed < options_.pinWindow);
}

void InstrumentBank::KeepBudget() {
    if (residentBytes_ <= options_.budgetBytes) return;
    const Clock::time_point now = Clock::now();
    bool dropped = false;
    while (residentBytes_ > options_.budgetBytes) {
        int victim = -1;
        for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
            const Slot& slot = slots_[static_cast<size_t>(i)];
            // An instrument without bytes would free nothing. Skipping it also ends the loop, as
            // each eviction leaves one candidate fewer.
            if (slot.bytes == 0 || IsPinned(i, now)) continue;
            if (victim < 0) {
                victim = i;
                continue;
            }
            const Slot& best = slots_[static_cast<size_t>(victim)];
            // Never asked for counts as least recently used.
            bool older = !slot.used ? best.used : (best.used && slot.lastUsed < best.lastUsed);
            if (older) victim = i;
        }
        // What is left is pinned: the bank goes over its budget rather than take samples from
        // instruments in use.
        if (victim < 0) break;
        Evict(victim);
        dropped = true;
    }
#if defined(__GLIBC__)
    // Freed samples are spread over the workers' malloc arenas, which glibc would
    // otherwise keep mapped; this hands the pages back (2-11 ms). It runs after the
    // new PCM is installed. On a worker it was no better for presses: the trim takes
    // each arena's lock in turn, so the head renderer's allocations waited instead.
    if (dropped) malloc_trim(0);
#endif
}

size_t InstrumentBank::EstimateBytes(int instrument) const {
    const RenderSpec& spec = specs_[static_cast<size_t>(instrument)];
    // An upper bound: rendered samples only get shorter when their silence is trimmed.
    auto frames = static_cast<size_t>(std::ceil((spec.holdSeconds + spec.tailSeconds) * options_.sampleRate)) + 1;
    // Two 16-bit samples a frame: 2 s of hold and 1 s of tail at 48000 Hz are 144001 frames or
    // 576004 bytes a note, and 21312148 bytes for 37 notes.
    return frames * 2 * sizeof(int16_t) * slots_[static_cast<size_t>(instrument)].clips.size();
}

// Queues at most one instrument, and only when no note is waiting. The Poll that installs its last
// note calls this again for the next one.
void InstrumentBank::Prefetch() {
    if (!options_.prefetchOthers || queuedNotes_ > 0) return;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        const Slot& slot = slots_[static_cast<size_t>(i)];
        if (!slot.failure.empty() || slot.readyCount == static_cast<int>(slot.clips.size())) continue;
        // The sizes are unsigned; the min makes the difference zero where it would otherwise wrap
        // round.
        size_t missing = EstimateBytes(i) - std::min(EstimateBytes(i), slot.bytes);
        const size_t limit = options_.prefetchBudgetBytes > 0 ? std::min(options_.prefetchBudgetBytes, options_.budgetBytes)
                                                              : options_.budgetBytes;
        // Passed over, not the end of the search: a later instrument with shorter notes may still
        // fit.
        if (residentBytes_ + missing > limit) continue;
        QueueMissing(i, (firstNote_ + lastNote_) / 2, false);
        return;
    }
}

}  // namespace clavis::audio

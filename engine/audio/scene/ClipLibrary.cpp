/*
 * Turns the names in a scene into Clip objects at once and gets their PCM later, from the
 * instrument bank, from ClipLoader's workers or from a pack reader. The constructor loads the clip
 * sets; sound files get their clip when first looked up. A clip carries a callback that queues,
 * hurries or reads its data when a source needs it. Poll must run regularly, since it starts the
 * workers, installs what they finished and then trims loops to their budget. Only headless runs
 * block, in BeforePlay and RenderLoopLike.
 */
#include "engine/audio/scene/ClipLibrary.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/audio/scene/SampleSource.h"
#include "engine/audio/bank/SoundFontLocator.h"
#include "engine/audio/files/MidiLoopRenderer.h"
#include "engine/audio/files/SoundFileReader.h"
#include "engine/core/Log.h"
#include "engine/core/TextFile.h"

namespace clavis::audio {

namespace {

constexpr size_t kMaxClipSetBytes = size_t{16} << 20;

// "Piano1/60" gives "Piano1"; a name without a slash comes back whole.
std::string_view InstrumentOf(std::string_view clipName) { return clipName.substr(0, clipName.find('/')); }

// The match is case-sensitive and needs at least one character before the extension, so ".wav"
// alone is not a sound file name.
bool IsSoundFileName(std::string_view name) {
    for (std::string_view extension : {".wav", ".flac", ".ogg"})
        if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension) return true;
    return false;
}

// Without a bank the clip sets still render, once this much time has passed; with a
// bank whose first instrument cannot render (no SoundFont), after the longer wait.
constexpr auto kStartWithoutBank = std::chrono::milliseconds(300);
constexpr auto kStartBesideBank = std::chrono::milliseconds(2000);
// The longest that one clip from a file or a loop render may hold up a headless run.
constexpr auto kHeadlessWait = std::chrono::seconds(60);
}  // namespace

ClipLibrary::ClipLibrary(SampleSource* samples, bool waitForPcm, ClipFileOptions files)
    : bank_(samples), waitForPcm_(waitForPcm), files_(std::move(files)), created_(std::chrono::steady_clock::now()) {
    // Without an assets folder loader_ stays null, which is why the methods below test it before
    // use.
    if (files_.assetsDir.empty()) return;
    if (!files_.renderLoop) files_.renderLoop = RenderMidiLoop;
    std::mutex* lock = bank_ ? bank_->SoundFontLock() : nullptr;
    // The function given here is the workers' idle step: it trims what a worker holds while warm,
    // and lets the font go otherwise. It shares ownership of the flag, so it does not reach into
    // the library to read it.
    loader_ = std::make_unique<ClipLoader>(files_.workers, files_.mainThreadQueue, [lock, warm = keepWarm_] {
        if (warm->load(std::memory_order_acquire))
            TrimMidiLoopMemory();
        else
            ReleaseMidiLoopFont(lock);
    }, files_.tasks);
    LoadClipSets();
}

ClipLibrary::~ClipLibrary() = default;

Result<std::filesystem::path> ClipLibrary::AssetPath(std::string_view relative) const {
    namespace fs = std::filesystem;
    const fs::path path(relative);
    // The check looks at the text of the path alone. A root name is tested separately because
    // "C:hit.wav" on Windows has one without being absolute. Any ".." part is refused, even in
    // "a/../hit.wav", which would stay inside. Whether the file exists is left to the callers.
    bool escapes = path.is_absolute() || path.has_root_name();
    for (const auto& part : path) escapes = escapes || part == "..";
    if (escapes) return Result<fs::path>::Error("\"" + std::string(relative) + "\" must be a path inside the assets folder");
    return files_.assetsDir / path;
}

void ClipLibrary::LoadClipSets() {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> sets;
    // With the error code overload a missing clipsets folder gives an empty range instead of an
    // exception: the library then has no clip sets.
    for (const auto& entry : fs::directory_iterator(files_.assetsDir / "clipsets", error))
        if (entry.path().extension() == ".json") sets.push_back(entry.path());
    // Directory order is unspecified. Sorting fixes the order of setClips_, and also which of two
    // sets sharing a clip name loads: the earlier file, as the later one is refused whole.
    std::sort(sets.begin(), sets.end());
    for (const fs::path& file : sets)
        if (Status loaded = LoadClipSet(file); !loaded) Log::Error("clip set " + file.string() + ": " + loaded.Message());
}

Status ClipLibrary::LoadClipSet(const std::filesystem::path& file) {
    auto text = ReadTextFile(file, kMaxClipSetBytes);
    if (!text) return Status::Error(text.Message());
    // With exceptions off, a syntax error comes back as a discarded value, tested on the next
    // line.
    const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return Status::Error("not a JSON object");
    auto number = [&](const char* key, double fallback) {
        auto it = json.find(key);
        return it != json.end() && it->is_number() ? it->get<double>() : fallback;
    };
    // A missing tempo, or one that is not a number, reads as 0 and is refused by the same test.
    const double tempo = number("tempo", 0.0);
    if (!(tempo > 0.0)) return Status::Error("\"tempo\" must be a number above 0 (beats per minute)");
    const auto levelDb = static_cast<float>(number("levelDb", -20.0));
    auto fontKey = json.find("soundFont");
    const std::string key = fontKey != json.end() && fontKey->is_string() ? fontKey->get<std::string>() : "fluid";
    auto clips = json.find("clips");
    if (clips == json.end() || !clips->is_array()) return Status::Error("\"clips\" must be an array");

    // Every entry is checked before any is taken: a set loads whole or not at all.
    std::vector<MidiLoopSpec> specs;
    std::vector<ClipSetEntry> entries;
    for (size_t i = 0; i < clips->size(); ++i) {
        const auto& entry = (*clips)[i];
        const std::string where = "clips[" + std::to_string(i) + "]";
        // Null stands for an entry that is no object, a missing field and a field that is not a
        // string, so one test below covers all three.
        auto text = [&](const char* field) -> const nlohmann::json* {
            auto it = entry.is_object() ? entry.find(field) : entry.end();
            return entry.is_object() && it != entry.end() && it->is_string() ? &*it : nullptr;
        };
        auto beats = entry.is_object() ? entry.find("beats") : entry.end();
        if (!text("name") || !text("midi") || !entry.is_object() || beats == entry.end() || !beats->is_number() ||
            !(beats->get<double>() > 0))
            return Status::Error(where + ": needs \"name\", \"midi\" and \"beats\" above 0");
        const std::string name = text("name")->get<std::string>();
        // setByName_ holds the names of the sets loaded before, specs those of this file, which
        // are not in the map until the whole set has passed.
        const bool twice = setByName_.count(name) ||
                           std::any_of(specs.begin(), specs.end(), [&](const MidiLoopSpec& spec) { return spec.name == name; });
        if (twice) return Status::Error(where + ": \"" + name + "\" appears twice");
        Result<std::filesystem::path> midi = AssetPath(text("midi")->get<std::string>());
        if (!midi) return Status::Error(where + ": " + midi.Message());
        if (!std::filesystem::exists(*midi)) return Status::Error(where + ": no MIDI file " + midi->string());
        // 16 beats at tempo 100 last 16 × 60 / 100 = 9.6 seconds. The font path stays empty here
        // and is filled in once the font is found.
        specs.push_back({name, midi->string(), {}, beats->get<double>() * 60.0 / tempo, levelDb, nullptr, 0.0});
        ClipSetEntry described{midi->string(), specs.back().seconds, beats->get<double>(), {}};
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (it->is_string()) described.fields[it.key()] = it->get<std::string>();
        entries.push_back(std::move(described));
    }

    // With a reader the specs keep their empty font path. That is what makes RendersLoops answer
    // false and RenderLoopLike hand out a silent clip for these loops.
    if (files_.loopReader) {
        for (size_t i = 0; i < specs.size(); ++i) {
            auto clip = std::make_shared<Clip>(specs[i].name, files_.retirer);
            setByName_[specs[i].name] = clip;
            setClips_.push_back(clip);
            setLoops_[clip.get()] = {std::move(entries[i]), specs[i], std::make_shared<std::atomic<double>>(0.0)};
            ReadLoopWhenNeeded(clip);
        }
        return {};
    }
    Result<std::string> font = SoundFontLocator(files_.soundFonts).Find(key);
    // A missing font does not fail the set: its clips are still registered, so scenes that name
    // them load and stay silent.
    if (!font) Log::Error("clip set " + file.string() + ": " + font.Message() + " (its " + std::to_string(specs.size()) + " clips stay silent)");
    for (size_t i = 0; i < specs.size(); ++i) {
        MidiLoopSpec& spec = specs[i];
        auto clip = std::make_shared<Clip>(spec.name, files_.retirer);
        setByName_[spec.name] = clip;
        setClips_.push_back(clip);
        auto gain = std::make_shared<std::atomic<double>>(0.0);
        // The path must be in before the spec is copied into setLoops_, because QueueLoop renders
        // from that copy.
        if (font) spec.fontPath = *font;
        setLoops_[clip.get()] = {std::move(entries[i]), spec, gain};
        if (!font) continue;
        if (files_.renderLoopsAhead) QueueLoop(clip, false);
        // The callback finds the clip by name instead of holding its shared_ptr, with which the
        // clip would own itself and never be freed. It uses this, so it may run only while the
        // library lives.
        clip->SetOnNeeded([this](Clip& needed, Clip::Need) { QueueLoop(setByName_.at(needed.Name()), true); });
    }
    return {};
}

void ClipLibrary::QueueLoop(const std::shared_ptr<Clip>& clip, bool first) {
    // Only clip-set clips may be passed: at() throws for a clip that is not in setLoops_.
    SetLoop& loop = setLoops_.at(clip.get());
    // A loop is queued once, however often it is asked for; later calls can only move it forward.
    // KeepLoopsInBudget clears the flag when it drops the PCM, which allows a new render.
    if (!loop.queued) {
        loop.queued = true;
        std::mutex* lock = bank_ ? bank_->SoundFontLock() : nullptr;
        const int rate = files_.sampleRate;
        // The job takes copies of the spec and the gain pointer, since it runs on a worker and
        // must not touch setLoops_. The release store pairs with the acquire load in
        // RenderLoopLike.
        loader_->Add(clip, [render = files_.renderLoop, spec = loop.spec, rate, lock, gain = loop.gain] {
            double used = 0.0;
            auto rendered = render(spec, rate, lock, &used);
            gain->store(used, std::memory_order_release);
            return rendered;
        });
    }
    if (first) loader_->Prioritize(*clip);
}

void ClipLibrary::KeepLoopsInBudget() {
    if (files_.renderLoopsAhead || files_.loopBudgetBytes == 0) return;
    std::vector<Clip*> held;
    size_t total = 0;
    for (const auto& clip : setClips_)
        if (clip->Data()) {
            held.push_back(clip.get());
            total += clip->Data()->Bytes();
        }
    if (total <= files_.loopBudgetBytes) return;
    // The loop asked for last comes first; the stable sort leaves loops with equal times in
    // clip-set order.
    std::stable_sort(held.begin(), held.end(), [](const Clip* a, const Clip* b) { return a->LastAsked() > b->LastAsked(); });
    size_t bytes = 0;
    for (size_t i = 0; i < held.size(); ++i) {
        // The sum also counts loops that are dropped, so once it passes the budget every older
        // loop goes too. With a budget of 100 MB and loops of 60, 30, 40 and 5 MB, newest first,
        // the sums are 60, 90, 130 and 135: the last two go, although the 5 MB would fit. The
        // first is kept even when it alone exceeds the budget.
        bytes += held[i]->Data()->Bytes();
        if (i == 0 || bytes <= files_.loopBudgetBytes) continue;
        // A voice still playing it keeps the PCM until it stops (the retirer frees it).
        Log::Debug("clip sets: let go of the PCM of " + held[i]->Name() + " to stay within the loops' memory budget");
        held[i]->SetData(nullptr);
        // Without this the next QueueLoop would take the render as done, and the loop would stay
        // silent.
        setLoops_.at(held[i]).queued = false;
    }
}

void ClipLibrary::ReadLoopWhenNeeded(const std::shared_ptr<Clip>& clip) {
    if (!loopReads_) loopReads_ = std::make_shared<LoopReads>();
    // The callback is stored in the clip itself, so it holds the clip weakly; a strong pointer
    // would keep the clip alive for ever.
    std::weak_ptr<Clip> weak = clip;
    // Shared by all copies of the read and by its result: while it is true, a read is under way or
    // has failed, and further requests do nothing.
    auto asked = std::make_shared<bool>(false);
    const std::string file = clip->Name() + files_.loopExtension;
    auto read = [weak, asked, file, reader = files_.loopReader, rate = files_.sampleRate] {
        auto loop = weak.lock();
        if (!loop || *asked || loop->IsReady()) return;
        *asked = true;
        reader->Read({{file, loop->Name()}}, rate, [weak, asked, file](std::vector<PackReader::Note> notes) {
            auto loop = weak.lock();
            if (!loop) return;
            if (notes.empty() || !notes[0]) {
                Log::Error("loop " + loop->Name() + " cannot play: " + (notes.empty() ? "its file " + file + " was not read" : notes[0].Message()));
                return;  // and is not asked for again
            }
            loop->SetData(*notes[0]);
            *asked = false;  // PCM let go of later (the loops' budget) is read again when next needed
        });
    };
    // A loop about to play is read at once; one only given to a source (the scene's
    // first choice) once the first instrument is in, as loops render on the desktop.
    clip->SetOnNeeded([read, reads = loopReads_](Clip&, Clip::Need need) {
        // A loop needed twice while waiting is listed twice. That does no harm, as the second read
        // finds the first one under way, finished or failed and returns.
        if (need == Clip::Need::Now || reads->started)
            read();
        else
            reads->waiting.push_back(read);
    });
}

std::shared_ptr<Clip> ClipLibrary::NewFileClip(const std::string& name) const {
    // The reference is to the slot in the map, created empty by this access, so the assignment
    // below also registers the clip. The caller must have checked that loader_ is not null.
    auto& clip = fileClips_[name];
    if (clip) return clip;
    clip = std::make_shared<Clip>(name, files_.retirer);
    const std::string path = (files_.assetsDir / name).string();
    const int rate = files_.sampleRate;
    loader_->Add(clip, [path, rate, name] { return ReadSoundFile(path, rate, name); });
    ClipLoader* loader = loader_.get();
    clip->SetOnNeeded([loader](Clip& needed, Clip::Need) { loader->Prioritize(needed); });
    return clip;
}

Result<std::shared_ptr<Clip>> ClipLibrary::Lookup(std::string_view name) const {
    using R = Result<std::shared_ptr<Clip>>;
    // Clip-set names come first, so a loop whose name ends in ".wav" wins over a file of that
    // name.
    if (auto it = setByName_.find(name); it != setByName_.end()) return it->second;
    if (IsSoundFileName(name)) {
        if (!loader_) return R::Error("no sound files without an assets folder");
        Result<std::filesystem::path> path = AssetPath(name);
        if (!path) return path.AsStatus();
        // A file already known is returned before the disk is asked, so its existence is checked
        // only until its clip is made.
        if (auto it = fileClips_.find(name); it != fileClips_.end()) return it->second;
        if (!std::filesystem::is_regular_file(*path)) return R::Error("no sound file " + path->string());
        return NewFileClip(std::string(name));
    }
    // Find and Lookup call each other without looping: only names that are not sound files go this
    // way, and only sound file names go from Find to Lookup.
    if (auto clip = Find(name)) return clip;
    return R::Error("no sample \"" + std::string(name) + "\" in the instrument bank");
}

const ClipLibrary::ClipSetEntry* ClipLibrary::ClipSetEntryOf(const Clip& clip) const {
    // Entries are not removed from setLoops_ after loading and map nodes do not move, so the
    // pointer stays good as long as the library.
    auto it = setLoops_.find(&clip);
    return it == setLoops_.end() ? nullptr : &it->second.entry;
}

// The new clip enters none of the library's maps: Find does not know it, the loops' budget does
// not count it, and it cannot serve as `like` for another.
std::shared_ptr<Clip> ClipLibrary::RenderLoopLike(const Clip& like, std::string name, std::vector<unsigned char> midi) {
    auto it = setLoops_.find(&like);
    if (it == setLoops_.end() || !loader_) return nullptr;
    auto clip = std::make_shared<Clip>(name, files_.retirer);
    if (it->second.spec.fontPath.empty()) return clip;  // no SoundFont: silent, as its model is
    MidiLoopSpec spec = it->second.spec;
    spec.name = std::move(name);
    spec.midiData = std::make_shared<const std::vector<unsigned char>>(std::move(midi));
    spec.gain = it->second.gain->load(std::memory_order_acquire);  // 0 while `like` renders: its own level
    std::mutex* lock = bank_ ? bank_->SoundFontLock() : nullptr;
    const int rate = files_.sampleRate;
    loader_->Add(clip, [render = files_.renderLoop, spec, rate, lock] { return render(spec, rate, lock, nullptr); });
    loader_->Prioritize(*clip);
    ClipLoader* loader = loader_.get();
    clip->SetOnNeeded([loader](Clip& needed, Clip::Need) { loader->Prioritize(needed); });
    if (waitForPcm_) {
        // A wait can end by failure or by running out of time; only the second is reported here.
        Status ready = loader_->WaitFor(*clip, kHeadlessWait);
        if (!ready && !loader_->Failed(*clip)) Log::Warning("loop " + clip->Name() + " is not available: " + ready.Message());
    }
    return clip;
}

bool ClipLibrary::RendersLoops() const {
    return loader_ && std::any_of(setLoops_.begin(), setLoops_.end(), [](const auto& loop) { return !loop.second.spec.fontPath.empty(); });
}

std::string ClipLibrary::FailureOf(const Clip& clip) const { return loader_ ? loader_->FailureOf(clip) : std::string(); }

void ClipLibrary::KeepLoopRenderersWarm(bool warm) {
    // Goes on only when the flag turns from true to false. Switching it on needs no call, since
    // the workers read the flag the next time they run out of loops.
    if (keepWarm_->exchange(warm, std::memory_order_acq_rel) == warm || warm || !loader_) return;
    loader_->RunIdleAgain();  // the idle workers let go now
}

void ClipLibrary::Poll() {
    if (!loader_) return;
    // Headless runs do not start the loader from here, so that neither the clock nor the bank's
    // progress decides when their work begins.
    if (!loader_->Started() && !waitForPcm_) {
        const bool firstReady = bank_ && !bank_->FirstInstrument().empty() && bank_->IsReady(bank_->FirstInstrument());
        if (firstReady || std::chrono::steady_clock::now() - created_ > (bank_ ? kStartBesideBank : kStartWithoutBank))
            loader_->Start();
    }
    if (loopReads_ && !loopReads_->started && loader_->Started()) {
        // The flag is set before the reads run: from then on a callback reads directly, so nothing
        // more joins the waiting list, which is taken out as a whole first.
        loopReads_->started = true;
        for (auto& read : std::exchange(loopReads_->waiting, {})) read();
    }
    loader_->Poll();
    KeepLoopsInBudget();  // also after PCM the loader installed in a Poll of its own
    if (!setsReported_ && !setClips_.empty() && loader_->Started() && ClipSetsReady()) {
        setsReported_ = true;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - created_).count();
        Log::Info("clip sets: " + std::to_string(setClips_.size()) + " clips ready " + std::to_string(ms) + " ms after start, " +
                  std::to_string(ClipSetBytes() >> 20) + " MB");
    }
}

bool ClipLibrary::ClipSetsReady() const {
    // A failed clip counts as done, or one damaged file would hold back the ready report for good.
    // With no clip sets the answer is true, so Poll checks for an empty list itself.
    return std::all_of(setClips_.begin(), setClips_.end(), [&](const auto& clip) { return clip->IsReady() || (loader_ && loader_->Failed(*clip)); });
}

size_t ClipLibrary::ClipSetBytes() const {
    size_t bytes = 0;
    for (const auto& clip : setClips_)
        if (clip->Data()) bytes += clip->Data()->Bytes();
    return bytes;
}

std::shared_ptr<Clip> ClipLibrary::StandIn(const std::string& name) const {
    // One clip for each name, so sources that name the same missing sample share it as they would
    // a real one.
    auto& clip = standIns_[name];
    if (!clip) clip = std::make_shared<Clip>(name);
    return clip;
}

std::shared_ptr<Clip> ClipLibrary::Find(std::string_view name) const {
    if (auto it = setByName_.find(name); it != setByName_.end()) return it->second;
    if (IsSoundFileName(name)) {
        Result<std::shared_ptr<Clip>> clip = Lookup(name);
        return clip ? *clip : nullptr;
    }
    // Without a bank any name with a slash is accepted, and its note number is not checked.
    if (!bank_) return name.find('/') == std::string_view::npos ? nullptr : StandIn(std::string(name));
    size_t slash = name.find('/');
    if (slash == std::string_view::npos) return nullptr;
    int note = 0;
    std::string_view number = name.substr(slash + 1);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), note);
    // The whole rest must be a number: "Piano1/60" gives note 60, while "Piano1/", "Piano1/6x" and
    // "Piano1/60/2" name nothing.
    if (error != std::errc() || end != number.data() + number.size()) return nullptr;
    return bank_->GetClip(name.substr(0, slash), note);
}

std::vector<std::shared_ptr<Clip>> ClipLibrary::Instrument(std::string_view instrument) const {
    if (!bank_) {
        std::vector<std::shared_ptr<Clip>> clips;
        for (int note = 36; note <= 72; ++note) clips.push_back(StandIn(std::string(instrument) + "/" + std::to_string(note)));
        return clips;
    }
    return bank_->Clips(instrument);
}

bool ClipLibrary::HasInstrument(std::string_view instrument) const { return !bank_ || !bank_->Clips(instrument).empty(); }

void ClipLibrary::BeforePlay(const Clip& clip) {
    // Outside headless runs this returns at once: playback does not wait, whether or not the PCM
    // is there.
    if (!waitForPcm_ || clip.IsReady()) return;
    if (loader_ && (setByName_.count(clip.Name()) || fileClips_.count(clip.Name()))) {
        // The render may not be queued yet, since AudioSource::SetClip comes here without asking
        // for the data first. The wait below needs it in the queue.
        if (auto set = setByName_.find(clip.Name()); set != setByName_.end() && set->second->CanBeRendered())
            QueueLoop(set->second, true);
        Status ready = loader_->WaitFor(clip, kHeadlessWait);
        // A failed read or render was logged once already, naming its file.
        if (!ready && !loader_->Failed(clip)) Log::Warning("sample " + clip.Name() + " is not available: " + ready.Message());
        return;
    }
    if (!bank_) return;
    // The bank is waited for by instrument, not by note: for "Piano1/60" this waits for Piano1.
    Status ready = bank_->WaitUntilReady(InstrumentOf(clip.Name()), std::chrono::seconds(60));
    if (!ready) Log::Warning("sample " + clip.Name() + " is not available: " + ready.Message());
}

void ClipLibrary::Selected(std::string_view instrument) {
    if (bank_) bank_->Request(instrument);
}

}  // namespace clavis::audio

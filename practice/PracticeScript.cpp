/*
 * Connects the play-along to the scene: its keys, sliders, take list, status text and sounds.
 * Files from the list, the built-in pieces or an open request go through OpenFile, which loads
 * them into player_. Each Update advances the player, sounds the key actions it returns and shows
 * its marks, while presses on the scene's keys reach it through OnKey. The flag takeRun_ separates
 * a take, which plays with fixed settings, from a practice run, which follows the chosen mode and
 * the sliders. Count-in clicks are planned separately, on the audio engine's frame count, so that
 * they do not depend on when frames are drawn.
 */
#include "practice/PracticeScript.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Notices.h"
#include "engine/core/OpenRequests.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "keyboard/KeyScript.h"
#include "midi/MidiPlayScript.h"
#include "practice/FallingNotesView.h"
#include "settings/SettingKeys.h"

namespace clavis::practice {

namespace {
constexpr const char* kNoticeKey = "practice-file";
// How far ahead of its beat a count-in click goes to the engine: more than a frame
// and a device period, so that it is never late.
constexpr double kClickLeadSeconds = 0.15;
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Note 60 gives C4: 60 % 12 is 0 and 60 / 12 - 1 is 4. The note must not be negative, or the table
// index would be too.
std::string NoteName(int note) { return std::string(kNoteNames[note % 12]) + std::to_string(note / 12 - 1); }

}  // namespace

void PracticeScript::Register(TypeRegistry& registry) {
    registry.Register<PracticeScript>("PracticeScript")
        .Field("keys", &PracticeScript::keys)
        .Field("takesFolder", &PracticeScript::takesFolder)
        .Field("takeLabels", &PracticeScript::takeLabels)
        .Field("takeRows", &PracticeScript::takeRows)
        .Field("takesNote", &PracticeScript::takesNote)
        .Field("pieces", &PracticeScript::pieces)
        .Field("pieceText", &PracticeScript::pieceText)
        .Field("chooseButton", &PracticeScript::chooseButton)
        .Field("tempoSlider", &PracticeScript::tempoSlider)
        .Field("loopFromSlider", &PracticeScript::loopFromSlider)
        .Field("loopToSlider", &PracticeScript::loopToSlider)
        .Field("strip", &PracticeScript::strip)
        .Field("stripText", &PracticeScript::stripText)
        .Field("fallingNotes", &PracticeScript::fallingNotes)
        .Field("fallingArea", &PracticeScript::fallingArea)
        .Field("wrongColor", &PracticeScript::wrongColor)
        .Field("loopSource", &PracticeScript::loopSource)
        .Field("loopTempo", &PracticeScript::loopTempo)
        .Field("barClick", &PracticeScript::barClick)
        .Field("beatClick", &PracticeScript::beatClick)
        .ReadOnly<std::string>("status", [](const PracticeScript& p) { return p.status_; })
        .ReadOnly<std::vector<std::string>>("takes", [](const PracticeScript& p) {
            // Gives the captions of the whole merged list, not only of the rows on show.
            std::vector<std::string> out;
            for (const Take& take : p.entries_) out.push_back(take.caption);
            return out;
        })
        .ReadOnly<float>("position", [](const PracticeScript& p) { return float(p.player_.Position()); })
        .Operation("RefreshTakes", &PracticeScript::RefreshTakes)
        .Operation("PlayTake", &PracticeScript::PlayTake)
        .Operation("LayerTake", &PracticeScript::LayerTake)
        .Operation("OlderTakes", &PracticeScript::OlderTakes)
        .Operation("NewerTakes", &PracticeScript::NewerTakes)
        .Operation("OpenPiece", &PracticeScript::OpenPiece)
        .Operation("ChooseFile", &PracticeScript::ChooseFile)
        .Operation("StartRun", &PracticeScript::StartRun)
        .Operation("StopRun", &PracticeScript::StopRun)
        .Operation("SetMode", &PracticeScript::SetMode)
        .Operation("SetHands", &PracticeScript::SetHands)
        .Operation("TempoChanged", &PracticeScript::TempoChanged)
        .Operation("LoopChanged", &PracticeScript::LoopChanged)
        .Operation("CountInOn", &PracticeScript::CountInOn)
        .Operation("CountInOff", &PracticeScript::CountInOff);
}

// Subscribes to the keys before anything can run, then brings the player, the take list and the
// status text into their first state. Entries of `keys` without a KeyScript are passed over.
void PracticeScript::Start() {
    for (const Ref<GameObject>& object : keys) {
        KeyScript* key = object.Get() ? object.Get()->GetComponent<KeyScript>() : nullptr;
        if (!key) continue;
        // Held weakly: a key may be released while the scene is torn down, after this is gone.
        std::weak_ptr<Component> self = weak_from_this();
        auto id = key->Pressed.Subscribe([this, self](KeyScript& k, bool down) {
            if (auto alive = self.lock()) OnKey(k, down);
        });
        // The id is kept with its key because OnDestroy needs both to end the subscription.
        subscriptions_.push_back({key, id});
    }
    player_.SetMode(chosenMode_);
    // The clicks' sound is read now, so that the first count-in does not wait for it.
    for (const Ref<audio::AudioSource>& click : {barClick, beatClick})
        if (audio::AudioSource* source = click.Get(); source && source->GetClip()) source->GetClip()->RequestData();
    // Without the service, or where it cannot offer a choice of file, the button is hidden instead
    // of doing nothing when pressed.
    if (GameObject* choose = chooseButton.Get()) {
        OpenRequests* opens = GetScene().Service<OpenRequests>();
        choose->SetActive(opens && opens->CanChoose());
    }
    RefreshTakes();
    ShowStatus();
}

// Only asks for a file. What is chosen is picked up from the same service in Update, so nothing is
// opened here.
void PracticeScript::ChooseFile() {
    if (OpenRequests* opens = GetScene().Service<OpenRequests>()) opens->Choose(".mid,.midi,audio/midi");
}

// The stored key pointers may point to keys that are gone. They are therefore only compared with
// the keys still reachable through `keys`, and never followed themselves.
void PracticeScript::OnDestroy() {
    reader_.reset();  // its worker ends with the scene
    // The keys are torn down in the same frame; only those still there are told.
    for (const Ref<GameObject>& object : keys)
        if (KeyScript* key = object.Get() ? object.Get()->GetComponent<KeyScript>() : nullptr)
            for (const auto& [subscribed, id] : subscriptions_)
                if (subscribed == key) key->Pressed.Unsubscribe(id);
    subscriptions_.clear();
}

std::filesystem::path PracticeScript::TakesFolder() const {
    return takesFolder.empty() ? audio::Recorder::DefaultFolder() : std::filesystem::path(takesFolder);
}

// The reader is made at the first call and used again afterwards. The list on show stays until the
// new one arrives, and the closing ShowTakes puts up the reading message when there is nothing to
// show yet.
void PracticeScript::RefreshTakes() {
    if (!reader_) {
        // Headless runs (offline renders and their tests) read at once, so that a
        // script sees the take it just recorded in its next line, as the sound waits
        // for its samples there.
        auto* library = GetScene().Service<audio::ClipLibrary>();
        const bool atOnce = library && library->WaitsForPcm();
        reader_ = std::make_unique<TakesReader>(atOnce ? nullptr : GetScene().Service<TaskRunner>(), GetScene().Service<MainThreadQueue>());
    }
    std::weak_ptr<Component> self = weak_from_this();
    reader_->Read(TakesFolder(), [this, self](std::vector<Take> takes) {
        // The result may come after this component is gone, so the weak pointer is checked before
        // any member is touched.
        if (self.expired()) return;
        listed_ = std::move(takes);
        MergeTakes();
    });
    ShowTakes();
}

// Rebuilds the shown list with the files opened by hand first, followed by the folder's takes. A
// take whose path is already among the opened files is left out, so it appears once.
void PracticeScript::MergeTakes() {
    entries_ = opened_;
    for (const Take& take : listed_) {
        bool shown = std::any_of(opened_.begin(), opened_.end(), [&](const Take& o) { return o.path == take.path; });
        if (!shown) entries_.push_back(take);
    }
    // A shorter list can leave the first row past its end; the view then returns to the top rather
    // than showing empty rows.
    if (firstRow_ >= entries_.size()) firstRow_ = 0;
    ShowTakes();
}

// Fills the rows from firstRow_ on and hides those past the end. There may be fewer row objects
// than labels, so the two lists are checked separately.
void PracticeScript::ShowTakes() {
    const size_t rows = takeLabels.size();
    for (size_t i = 0; i < rows; ++i) {
        size_t entry = firstRow_ + i;
        if (Text* label = takeLabels[i].Get()) label->SetText(entry < entries_.size() ? entries_[entry].caption : "");
        if (i < takeRows.size())
            if (GameObject* row = takeRows[i].Get()) row->SetActive(entry < entries_.size());
    }
    if (Text* note = takesNote.Get()) {
        if (entries_.empty() && reader_ && reader_->Reading())
            note->SetText("Reading the takes in " + TakesFolder().string() + "\u2026");
        else if (entries_.empty())
            note->SetText("No takes yet: switch \u25cf Rec on in the top bar, play, and switch it off. Takes are kept in " +
                          TakesFolder().string() + ".");
        else if (entries_.size() <= rows)
            note->SetText("Newest first, from " + TakesFolder().string() + ".");
        else
            note->SetText("Takes " + std::to_string(firstRow_ + 1) + " to " + std::to_string(std::min(entries_.size(), firstRow_ + rows)) +
                          " of " + std::to_string(entries_.size()) + ", newest first, from " + TakesFolder().string() + ".");
    }
}

void PracticeScript::OlderTakes() {
    // Moves on only if another page exists. With 12 takes and 5 rows the first row goes 0, 5, 10
    // and stays there, since 15 is past the end.
    if (firstRow_ + takeLabels.size() < entries_.size()) firstRow_ += takeLabels.size();
    ShowTakes();
}

void PracticeScript::NewerTakes() {
    // The sizes are unsigned, so the subtraction is made only when it cannot drop below zero;
    // otherwise the list goes to its top.
    firstRow_ = firstRow_ > takeLabels.size() ? firstRow_ - takeLabels.size() : 0;
    ShowTakes();
}

// Reads the file before changing anything: on failure it posts a notice and returns false, with
// the present piece and run untouched. On success the piece is loaded but not started. Setting
// takeRun_ is left to the callers, which know where the file came from.
bool PracticeScript::OpenFile(const std::filesystem::path& path) {
    Result<midi::FileContent> content = midi::ReadMidiFileAt(path);
    Notices* notices = GetScene().Service<Notices>();
    if (!content.Ok()) {
        if (notices) notices->Post(content.Message() + " Nothing was opened.", Notices::Severity::Info, kNoticeKey);
        return false;
    }
    // The same key was used to post the failure, so a file that opens takes the old message away.
    if (notices) notices->Withdraw(kNoticeKey);
    // The limits start crossed, so that the first key found sets both. If they are still crossed
    // after the loop, no key has a note, and the range falls back to the single note 60.
    int lowest = 127, highest = 0;
    for (const Ref<GameObject>& object : keys)
        if (KeyScript* key = object.Get() ? object.Get()->GetComponent<KeyScript>() : nullptr; key && key->note >= 0) {
            lowest = std::min(lowest, key->note);
            highest = std::max(highest, key->note);
        }
    if (lowest > highest) lowest = highest = 60;
    Piece piece = MakePiece(*content, path.stem().string(), lowest, highest);
    // Load would only queue the releases of the old piece's sounding keys. StopRun also delivers
    // them to the keys and calls off its count-in clicks.
    StopRun();
    pieceLine_ = piece.name + "  \u00b7  " + Duration(piece.length);
    // The shift is a whole number of octaves, so dividing by 12 leaves no rest: -24 reads "moved
    // down 2 octaves".
    if (piece.shift != 0)
        pieceLine_ += "  \u00b7  moved " + std::string(piece.shift > 0 ? "up " : "down ") + std::to_string(std::abs(piece.shift) / 12) +
                      (std::abs(piece.shift) == 12 ? " octave" : " octaves") + " to fit the keys";
    long outside = std::count_if(piece.notes.begin(), piece.notes.end(), [](const PieceNote& n) { return n.outside; });
    if (outside > 0) pieceLine_ += "  \u00b7  " + std::to_string(outside) + " notes beyond the keys (bars at the edge)";
    player_.Load(std::move(piece));
    // Load cleared the loop, so the sliders are read again for the new piece. While takeRun_ is
    // still set from an earlier take both calls return at once, and StartRun reads the sliders
    // later.
    TempoChanged();
    LoopChanged();
    if (Text* text = pieceText.Get()) text->SetText(pieceLine_);
    lastMark_.clear();
    ShowStatus();
    return true;
}

void PracticeScript::OpenPiece(int index) {
    if (index < 0 || size_t(index) >= pieces.size()) return;
    SceneLoader* loader = GetScene().Service<SceneLoader>();
    Result<std::filesystem::path> path = loader ? loader->ResolveAssetPath(pieces[size_t(index)])
                                                : Result<std::filesystem::path>::Error("no assets");
    if (!path.Ok()) {
        if (Notices* notices = GetScene().Service<Notices>())
            notices->Post("The piece " + pieces[size_t(index)] + " cannot be found: " + path.Message(), Notices::Severity::Info, kNoticeKey);
        return;
    }
    // Cleared only after the file opened, so a failed choice leaves a loaded take as it was.
    if (OpenFile(*path)) takeRun_ = false;
}

// Opens the take in a row of the visible page and starts it at once, either once through or, as a
// layer, over and over. Rows that are negative or past the list are ignored.
void PracticeScript::StartTake(int row, bool layer) {
    size_t entry = firstRow_ + size_t(std::max(0, row));
    if (row < 0 || entry >= entries_.size()) return;
    if (!OpenFile(entries_[entry].path)) return;
    // Set after OpenFile has succeeded. From here on the mode choice and the tempo and loop
    // sliders leave the player alone, so the values set below hold for the whole take.
    takeRun_ = true;
    player_.SetMode(Mode::Listen);
    player_.SetTempo(1);
    player_.SetCountIn(false);
    player_.SetLoopRange(0, 0);
    double lead = 0;
    // Drops the lock of an earlier layer, which would otherwise steer this run by the wrong start
    // beat.
    lock_ = {};
    if (layer) {
        // Repeats the take from its start to its end (its first note's time again
        // after the last note ends). While a loop runs, the length is rounded to whole
        // bars of the loop, and the layer starts on the loop's next bar line and keeps
        // to the loop's beat from then on (Update).
        const Piece& piece = player_.GetPiece();
        // The silence before the first note is added at the end as well. A take 7.6 seconds long
        // whose first note comes at 0.3 repeats after 7.9; over a loop with 2-second bars that is
        // 3.95 bars, rounded to 4, so it repeats after 8. At least one bar is kept.
        double length = piece.length + (piece.notes.empty() ? 0 : piece.notes.front().start);
        if (LoopBeat beat; ReadLoopBeat(beat)) {
            const double beatsPerBar = beat.beatsPerBar;
            const double now = beat.position.clipFrames / beat.framesPerBeat;  // beats since the loop started
            const double bars = std::max(1.0, std::round(length / (beat.secondsPerBeat * beatsPerBar)));
            length = bars * beatsPerBar * beat.secondsPerBeat;
            // With 9.5 beats gone and four to a bar, the loop is 1.5 beats into its bar and 2.5
            // beats remain; at 0.5 seconds a beat the lead is 1.25 seconds.
            const double intoBar = std::fmod(now, beatsPerBar);
            // Just past a bar line, it starts at once from there.
            const double toBar = intoBar * beat.secondsPerBeat < 0.01 ? -intoBar : beatsPerBar - intoBar;
            lead = std::max(0.0, toBar) * beat.secondsPerBeat;
            // The start beat is the present one, not the coming bar line, because the lead is part
            // of the time LayerStep counts. Just past a bar line toBar is negative, which puts the
            // start beat back on that line, and the first step makes up the few milliseconds.
            lock_ = {true, beat.framesPerBeat, now + std::min(0.0, toBar), beat.secondsPerBeat, beat.position.clipFrames, 0.0};
        }
        // The lower limit keeps the range from being empty, which would mean no repeat at all.
        player_.SetLoopRange(0, std::max(length, 0.25));
    }
    player_.Start(lead);
    ShowStatus();
}

// Fills `beat` with the loop's position and beat lengths. It returns false when no loop is playing
// or no tempo can be found, and the contents of `beat` must not be used then.
bool PracticeScript::ReadLoopBeat(LoopBeat& beat) const {
    audio::AudioSource* loop = loopSource.Get();
    auto* engine = GetScene().Service<audio::AudioEngine>();
    if (!loop || !engine || !loop->GetClip()) return false;
    beat.position = loop->Position();
    // The comparison is written so that a speed that is not a number fails too; the speed is a
    // divisor below.
    if (!beat.position.playing || !(beat.position.speed > 0)) return false;
    // A loop of the clip sets knows its beats; any other (a loop made to follow the
    // chords, of the same length as its model) counts four to a bar at the loops' tempo.
    auto* library = GetScene().Service<audio::ClipLibrary>();
    const audio::ClipLibrary::ClipSetEntry* entry = library ? library->ClipSetEntryOf(*loop->GetClip()) : nullptr;
    const audio::ClipData* data = loop->GetClip()->Data().get();
    beat.beatsPerBar = 4;
    if (entry && data && entry->beats > 0) {
        // Beat lengths are counted in frames of the clip: 96000 frames holding 4 beats give 24000
        // frames a beat, whatever the speed.
        beat.framesPerBeat = double(data->Frames()) / entry->beats;
        if (auto bar = entry->fields.find("beatsPerBar"); bar != entry->fields.end() && std::atoi(bar->second.c_str()) > 0)
            beat.beatsPerBar = std::atoi(bar->second.c_str());
    } else if (float bpm = loopTempo.Get() ? loopTempo.Get()->GetValue() : 0.0f; bpm > 0) {
        // A loop played faster uses up more clip frames in each beat. At 120 beats a minute and a
        // rate of 48000, speed 1 gives 24000 frames and speed 1.25 gives 30000, and both come out
        // as 0.5 seconds below.
        beat.framesPerBeat = beat.position.speed * engine->SampleRate() * 60.0 / bpm;
    } else {
        return false;
    }
    beat.secondsPerBeat = beat.framesPerBeat / (beat.position.speed * engine->SampleRate());
    return beat.framesPerBeat > 0;
}

// Gives the time the player should advance in this frame. With the lock on it comes from the
// loop's own position instead of the frame time, so small errors do not add up and the layer
// cannot drift away from the loop.
double PracticeScript::LayerStep(double deltaTime) {
    if (!lock_.on) return deltaTime;
    audio::AudioSource* loop = loopSource.Get();
    audio::SourcePosition position = loop ? loop->Position() : audio::SourcePosition{};
    if (!position.playing || position.clipFrames < lock_.lastClipFrames) {
        lock_.on = false;  // the loop stopped or began again: the layer goes on by itself
        return deltaTime;
    }
    lock_.lastClipFrames = position.clipFrames;
    // Where the layer is to be now: as many of its beats in as the loop has come since
    // the layer started (a tempo change of the loop carries the layer with it).
    const double due = (position.clipFrames / lock_.framesPerBeat - lock_.startBeat) * lock_.secondsPerBeat;
    // The player cannot run backwards, so when the layer is ahead it stands still until the loop
    // has caught up.
    const double step = std::max(0.0, due - lock_.advanced);
    lock_.advanced += step;
    return step;
}

void PracticeScript::PlayTake(int row) { StartTake(row, false); }
void PracticeScript::LayerTake(int row) { StartTake(row, true); }

// Starts the loaded piece from the beginning. A take keeps the settings StartTake gave it; for a
// practice run the chosen mode and the sliders are applied first, because a take may have changed
// them in the player.
void PracticeScript::StartRun() {
    if (!player_.HasPiece()) return;
    if (takeRun_) {
        player_.Start();
    } else {
        player_.SetMode(chosenMode_);
        TempoChanged();
        LoopChanged();
        player_.Start();
    }
    // Must follow the player's Start, which works out the beats and the lead that the plan reads.
    PlanClicks();
    lastMark_.clear();
    ShowStatus();
}

// Works out the stream frame of each count-in beat in advance. Clicks left from an earlier run are
// called off first, so two plans never mix.
void PracticeScript::PlanClicks() {
    CancelClicks();
    auto* engine = GetScene().Service<audio::AudioEngine>();
    if (!engine || player_.CountInBeats() <= 0) return;
    // The run's clock starts now, and sound made now starts at the next block: the
    // stream frame rendered next.
    const uint64_t start = engine->RenderedFrames();
    const double rate = engine->SampleRate();
    for (int beat = 0; beat < player_.CountInBeats(); ++beat) {
        // Each time is taken from the start rather than from the beat before, so rounding does not
        // build up. With no lead, 0.5 seconds a beat, a rate of 48000 and a start at frame 96000,
        // the clicks fall on 96000, 120000, 144000 and so on.
        const double at = player_.CountInLeadSeconds() + beat * player_.CountInBeatSeconds();
        clicks_.push_back(start + uint64_t(std::llround(at * rate)));
    }
    SendClicks();
}

// Hands over the clicks that are due soon and leaves the rest for later frames. At a rate of 48000
// the lead of 0.15 seconds covers 7200 frames.
void PracticeScript::SendClicks() {
    auto* engine = GetScene().Service<audio::AudioEngine>();
    if (!engine || nextClick_ >= clicks_.size()) return;
    const uint64_t now = engine->RenderedFrames();
    const uint64_t lead = uint64_t(kClickLeadSeconds * engine->SampleRate());
    while (nextClick_ < clicks_.size() && clicks_[nextClick_] <= now + lead) {
        // A source keeps one planned start: the beat before on the same source must have begun.
        if (nextClick_ >= 2 && clicks_[nextClick_ - 1] > now) break;
        audio::AudioSource* source = (nextClick_ == 0 ? barClick : beatClick).Get();
        if (source) source->Play(audio::PlayTime::AtStreamFrame(clicks_[nextClick_]));
        ++nextClick_;
    }
    // Asks for another frame while clicks remain, since this method has to run again to send them.
    if (nextClick_ < clicks_.size()) RequestFrame();
}

void PracticeScript::CancelClicks() {
    // Only clicks before nextClick_ were given to a source; the later ones vanish with the list.
    if (nextClick_ > 0 && nextClick_ <= clicks_.size()) {
        // What was handed over and has not sounded yet is called off; what sounds rings out.
        auto* engine = GetScene().Service<audio::AudioEngine>();
        // Without an engine the present frame counts as 0, so every click sent for a later frame
        // than that is stopped.
        const uint64_t now = engine ? engine->RenderedFrames() : 0;
        for (size_t i = 0; i < nextClick_; ++i)
            if (clicks_[i] > now)
                if (audio::AudioSource* source = (i == 0 ? barClick : beatClick).Get()) source->Stop();
    }
    clicks_.clear();
    nextClick_ = 0;
}

// The player only queues the releases of the keys it holds, so they are applied here at once
// rather than at the next Update.
void PracticeScript::StopRun() {
    CancelClicks();
    player_.Stop();
    Apply(player_.TakeActions());
    ShowStatus();
}

void PracticeScript::SetMode(int mode) {
    // The number is limited to the three modes before the cast. The choice is remembered during a
    // take too, and takes effect at the next practice run.
    chosenMode_ = Mode(std::clamp(mode, 0, 2));
    if (!takeRun_) player_.SetMode(chosenMode_);
    ShowStatus();
}

void PracticeScript::SetHands(int hands) {
    player_.SetHands(Hands(std::clamp(hands, 0, 2)));
    ShowStatus();
}

void PracticeScript::TempoChanged() {
    if (takeRun_) return;
    // The slider is in percent: 75 gives a factor of 0.75. SetTempo limits the result to its own
    // range.
    if (Slider* slider = tempoSlider.Get()) player_.SetTempo(slider->GetValue() / 100.0);
}

void PracticeScript::LoopChanged() {
    if (takeRun_) return;
    // The sliders count bars from 1 and the player from 0, so 3 to 4 becomes bars 2 to 3. An end
    // before the beginning is passed on as -1, which the player takes as no loop; missing sliders
    // come to the same.
    int from = loopFromSlider.Get() ? int(std::lround(loopFromSlider.Get()->GetValue())) : 1;
    int to = loopToSlider.Get() ? int(std::lround(loopToSlider.Get()->GetValue())) : 0;
    player_.SetLoopBars(from - 1, to >= from ? to - 1 : -1);
    ShowStatus();
}

void PracticeScript::CountInOn() { player_.SetCountIn(true); }
void PracticeScript::CountInOff() { player_.SetCountIn(false); }

// Returns the first key with this note, or null when there is none, which callers have to check.
KeyScript* PracticeScript::KeyFor(int note) const {
    for (const Ref<GameObject>& object : keys)
        if (KeyScript* key = object.Get() ? object.Get()->GetComponent<KeyScript>() : nullptr; key && key->note == note) return key;
    return nullptr;
}

void PracticeScript::OnKey(KeyScript& key, bool down) {
    // pressing_ is set while Apply sounds the piece's own notes. Without this test, a key that
    // reports itself as pressed then would be judged as the player's.
    if (pressing_ || key.note < 0) return;
    if (down)
        player_.Press(key.note);
    else
        player_.Release(key.note);
    ShowMarks();
}

void PracticeScript::Apply(const std::vector<KeyAction>& actions) {
    if (actions.empty()) return;
    SettingsStore* settings = GetScene().Service<SettingsStore>();
    // With no curve set, each note sounds at full level; otherwise the level follows from its
    // velocity. The velocity itself is passed along in both cases.
    const int curve = settings ? settings->GetInt(SettingKeys::kVelocityCurve) : 0;
    pressing_ = true;
    for (const KeyAction& action : actions) {
        KeyScript* key = KeyFor(action.note);
        // A note without a key in the scene is skipped, and the other actions still go through.
        if (!key) continue;
        if (action.down)
            key->SoundPlayAt(curve > 0 ? MidiPlayScript::VelocityLevel(curve, action.velocity) : 1.0f, action.velocity);
        else
            key->SoundStop();
    }
    pressing_ = false;
}

// Takes the marks collected since the last call. The text keeps only the newest one, while each
// wrong key is coloured on its own.
void PracticeScript::ShowMarks() {
    for (const Mark& mark : player_.TakeMarks()) {
        switch (mark.kind) {
            case MarkKind::Wrong:
                lastMark_ = NoteName(mark.note) + " is not the next note";
                if (KeyScript* key = KeyFor(mark.note))
                    if (Image* face = key->GetComponent<Image>()) face->SetColor(wrongColor);
                break;
            case MarkKind::Right: lastMark_ = NoteName(mark.note) + " right"; break;
            case MarkKind::Hit: lastMark_ = NoteName(mark.note) + " on time"; break;
            // Early errors are negative, so the sign is turned for the text: -62.4 reads "early by
            // 62 ms".
            case MarkKind::Early: lastMark_ = NoteName(mark.note) + " early by " + std::to_string(std::lround(-mark.errorMs)) + " ms"; break;
            case MarkKind::Late: lastMark_ = NoteName(mark.note) + " late by " + std::to_string(std::lround(mark.errorMs)) + " ms"; break;
            case MarkKind::Missed: lastMark_ = NoteName(mark.note) + " missed"; break;
        }
    }
    ShowStatus();
}

// Builds one line from the player's state: empty without a piece, progress during a run, the
// result after a finished Wait or Play run, and otherwise the name with a hint to start.
void PracticeScript::ShowStatus() {
    std::string text;
    if (!player_.HasPiece()) {
        text = "";
    } else if (player_.Running()) {
        text = player_.GetPiece().name;
        // The count-in is tested first because the position is still before the start then and
        // would make no sense as progress.
        if (int beat = player_.CountInBeat(); beat > 0) {
            text += "  \u00b7  count-in " + std::to_string(beat);
        } else if (player_.GetMode() == Mode::Wait && player_.Waiting()) {
            text += "  \u00b7  waiting for";
            for (int note : player_.NextChord()) text += " " + NoteName(note);
        } else {
            text += "  \u00b7  " + Duration(player_.Position()) + " of " + Duration(player_.GetPiece().length);
        }
        if (!lastMark_.empty() && player_.GetMode() != Mode::Listen) text += "  \u00b7  " + lastMark_;
    } else if (player_.Finished() && player_.GetMode() != Mode::Listen) {
        const Score& score = player_.GetScore();
        text = player_.GetPiece().name + "  \u00b7  right " + std::to_string(score.right) + ", wrong " + std::to_string(score.wrong) +
               ", missed " + std::to_string(score.missed);
        if (player_.GetMode() == Mode::Play && !score.errorsMs.empty())
            text += ", median timing error " + std::to_string(std::lround(score.MedianErrorMs())) + " ms";
    } else {
        // The order must match the values of Mode, since chosenMode_ is the index.
        static const char* const modes[] = {"Listen", "Wait", "Play"};
        text = player_.GetPiece().name + "  \u00b7  " + (takeRun_ ? "take" : modes[int(chosenMode_)]) + "  \u00b7  \u25b6 Start to play";
    }
    status_ = text;
    if (Text* label = stripText.Get()) label->SetText(text);
    // The state is compared first so that SetActive is called only when it changes; this method
    // runs in each frame of a run.
    if (GameObject* shown = strip.Get(); shown && shown->ActiveSelf() != player_.HasPiece()) shown->SetActive(player_.HasPiece());
    if (GameObject* area = fallingArea.Get(); area && area->ActiveSelf() != player_.HasPiece()) area->SetActive(player_.HasPiece());
}

// Handles opened files first, then the recorder, the clicks and the run, and updates the view last
// so that it shows the state of this frame.
void PracticeScript::Update() {
    if (OpenRequests* opens = GetScene().Service<OpenRequests>(); opens && !opens->Empty()) {
        for (const std::string& file : opens->Take()) {
            std::filesystem::path path(file);
            if (!OpenFile(path)) continue;
            takeRun_ = false;
            // A file opened again loses its old entry and moves to the front, so it is listed
            // once. When several files arrive together, the last one that can be read stays
            // loaded.
            std::erase_if(opened_, [&](const Take& t) { return t.path == path; });
            opened_.insert(opened_.begin(), Take{path, path.filename().string() + "  \u00b7  " + Duration(player_.GetPiece().length)});
            MergeTakes();
        }
    }
    if (audio::Recorder* recorder = GetScene().Service<audio::Recorder>()) {
        bool recording = recorder->IsRecording();
        // The previous state is needed to catch the moment recording ends; testing for no
        // recording alone would read the folder again in each frame.
        if (wasRecording_ && !recording) RefreshTakes();  // a take was just saved
        wasRecording_ = recording;
    }
    SendClicks();
    if (player_.Running()) {
        // Advance comes first, as it fills both lists: the actions are sounded next and the marks
        // shown after them.
        player_.Advance(LayerStep(DeltaTime()));
        Apply(player_.TakeActions());
        ShowMarks();
        RequestFrame();
    } else if (wasRunning_) {
        Apply(player_.TakeActions());
        ShowStatus();
    }
    wasRunning_ = player_.Running();
    if (FallingNotesView* view = fallingNotes.Get()) {
        // The key labels' choice: none; Do Re Mi and Do only in solfège; the others in letters.
        SettingsStore* settings = GetScene().Service<SettingsStore>();
        int labels = settings ? settings->GetInt(SettingKeys::kKeyName) : 0;
        view->SetNames(labels <= 0 ? 0 : (labels == 1 || labels == 3) ? 2 : 1);
        // The view is given the address of player_ itself, or null when there is no piece to draw.
        view->Show(player_.HasPiece() ? &player_ : nullptr);
    }
}

}  // namespace clavis::practice

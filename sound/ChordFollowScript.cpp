/*
 * Reads the chord the player holds on the chord keys and has the playing loop follow it. Screen
 * keys and MIDI notes come in through Press and Release, which only keep lists; Update reads the
 * chord once a frame and then lets FollowLoop choose the clip. That is the loop as written, or a
 * version of it rendered over the chord, which FollowedLoop takes from a small cache or orders
 * from the clip library. A render that fails is dropped and tried again after growing waits, while
 * the loop plays as written. The stored setting decides whether any of this is on, and
 * FollowSetting carries out each change of it once.
 */
#include "sound/ChordFollowScript.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/scene/ClipLibrary.h"
#include "engine/audio/files/MidiFilePrograms.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Notices.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/midi/MidiAccess.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "keyboard/KeyScript.h"
#include "settings/ChordZone.h"
#include "settings/SettingKeys.h"
#include "sound/chords/ChordPattern.h"

namespace clavis {

namespace {
// The notice is posted and withdrawn under this one name.
constexpr const char* kFailureNotice = "follow-chords";
}  // namespace

void ChordFollowScript::Register(TypeRegistry& registry) {
    registry.Register<ChordFollowScript>("ChordFollowScript")
        .Field("chordKeys", &ChordFollowScript::chordKeys)
        .Field("chordLabels", &ChordFollowScript::chordLabels)
        .Field("loopSource", &ChordFollowScript::loopSource)
        .Field("splitSlider", &ChordFollowScript::splitSlider)
        .Field("splitLabel", &ChordFollowScript::splitLabel)
        .Field("followSwitch", &ChordFollowScript::followSwitch)
        .Field("hint", &ChordFollowScript::hint)
        .Operation("ChordSplitSet", &ChordFollowScript::ChordSplitSet)
        .Operation("FollowChordsOn", &ChordFollowScript::FollowChordsOn)
        .Operation("FollowChordsOff", &ChordFollowScript::FollowChordsOff);
}

// Null where the scene has no settings store; each caller checks for it.
SettingsStore* ChordFollowScript::Settings() const { return GetScene().Service<SettingsStore>(); }

bool ChordFollowScript::On() const {
    const SettingsStore* settings = Settings();
    return available_ && settings && ChordZone::On(*settings);
}

void ChordFollowScript::Start() {
    if (auto* library = GetScene().Service<audio::ClipLibrary>(); library && !library->RendersLoops()) {
        available_ = false;
        Log::Info("follow my chords: not available, the loops cannot be rendered over other chords here");
        // The stored setting is turned off as well: whatever else asks ChordZone::On would
        // otherwise go on taking the lowest keys as chord keys.
        if (SettingsStore* settings = Settings(); settings && ChordZone::On(*settings)) settings->Store(SettingKeys::kFollowChords, 0);
        if (Toggle* toggle = followSwitch.Get()) {
            toggle->SetIsOnWithoutNotify(false);
            toggle->SetInteractable(false);
        }
        if (Text* text = hint.Get()) text->SetText(kUnavailable);
        ShowSplit();
        return;
    }
    for (const auto& ref : chordKeys) {
        KeyScript* key = ref.Get() ? ref.Get()->GetComponent<KeyScript>() : nullptr;
        if (!key) {
            Log::Warning(Owner().Path() + ": ChordFollowScript.chordKeys names an object without a KeyScript");
            continue;
        }
        key->SetChordListener([this](int note, bool down) {
            // Screen keys are held under an empty source and channel -1, which keeps them apart
            // from the same note number held on a MIDI channel.
            if (down)
                Press({}, -1, note);
            else
                Release({}, -1, note);
        });
    }
    if (auto* access = GetScene().Service<midi::MidiAccess>()) access->Instance().RegisterReceiver(Owner());
    if (SettingsStore* settings = Settings())
        settingsSubscription_ = settings->Changed().Subscribe([this](const SettingsStore::ChangedKeys& keys) {
            if (SettingsStore::Contains(keys, SettingKeys::kFollowChords)) FollowSetting();
            if (SettingsStore::Contains(keys, SettingKeys::kChordSplit)) ShowSplit();
        });
    // Set before any change can be compared with it; FollowSetting acts only on a difference from
    // this value, so the renderers and labels are set here by hand.
    wasOn_ = On();
    KeepRenderersWarm(wasOn_);
    Show();
    ShowSplit();
}

void ChordFollowScript::KeepRenderersWarm(bool warm) {
    if (auto* library = GetScene().Service<audio::ClipLibrary>()) library->KeepLoopRenderersWarm(warm);
}

std::string ChordFollowScript::SplitText(int split) {
    static constexpr const char* kNames[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    // Octaves count from C-1 at note 0: 48 gives 48 % 12 = 0 and 48 / 12 - 1 = 3, so "C3"; 61
    // gives "C#4".
    return "MIDI: below " + std::string(kNames[split % 12]) + std::to_string(split / 12 - 1);
}

void ChordFollowScript::ChordSplitSet() {
    SettingsStore* settings = Settings();
    Slider* slider = splitSlider.Get();
    if (!settings || !slider) return;
    const int split = std::clamp(static_cast<int>(std::lround(slider->GetValue())), ChordZone::kLowestSplit, ChordZone::kHighestSplit);
    settings->Store(SettingKeys::kChordSplit, split);
    // Reads the stored value back, so the label names the note that is really in force after
    // rounding and clamping.
    ShowSplit();
}

void ChordFollowScript::ShowSplit() {
    const SettingsStore* settings = Settings();
    if (!settings) return;
    const int split = ChordZone::Split(*settings);
    // A slider that already rounds to the split is left where it is: at 47.6 with a split of 48 it
    // does not jump. It is moved without notifying, since ChordSplitSet would otherwise store the
    // value again.
    if (Slider* slider = splitSlider.Get(); slider && std::lround(slider->GetValue()) != split)
        slider->SetValueWithoutNotify(static_cast<float>(split));
    if (Text* label = splitLabel.Get()) label->SetText(SplitText(split));
}

// The key listeners and the settings subscription hold a bare `this`, so they must be taken back
// before the component goes.
void ChordFollowScript::OnDestroy() {
    for (const auto& ref : chordKeys)
        if (KeyScript* key = ref.Get() ? ref.Get()->GetComponent<KeyScript>() : nullptr) key->SetChordListener({});
    if (SettingsStore* settings = Settings()) settings->Changed().Unsubscribe(settingsSubscription_);
    if (wasOn_) KeepRenderersWarm(false);
    if (auto* access = GetScene().Service<midi::MidiAccess>())
        if (midi::MidiManager* manager = access->IfCreated()) manager->UnregisterReceiver(Owner());
}

void ChordFollowScript::FollowChordsOn() {
    if (!available_) {
        // Puts the switch back to off, without notifying, as nothing was turned on.
        if (Toggle* toggle = followSwitch.Get()) toggle->SetIsOnWithoutNotify(false);
        return;
    }
    if (SettingsStore* settings = Settings()) settings->Store(SettingKeys::kFollowChords, 1);
    // If storing has already told the subscription, this second call finds nothing changed and
    // returns.
    FollowSetting();
}

void ChordFollowScript::FollowChordsOff() {
    if (SettingsStore* settings = Settings()) settings->Store(SettingKeys::kFollowChords, 0);
    FollowSetting();
}

// Switched here or by another copy: off forgets the chord and what was held.
void ChordFollowScript::FollowSetting() {
    const bool on = On();
    if (on == wasOn_) return;
    wasOn_ = on;
    KeepRenderersWarm(on);
    // The rendered versions in followed_ stay, so switching on again can use them at once. With
    // On() false, FollowLoop wants the base again and brings the loop back as written. Clearing
    // failed_ lets each failed render be tried afresh.
    if (!on) {
        held_.clear();
        pressed_.clear();
        chord_.reset();
        failed_.clear();
        if (auto* notices = GetScene().Service<Notices>(); notices && failureShown_) notices->Withdraw(kFailureNotice);
        failureShown_ = false;
    }
    Log::Info(std::string("follow my chords: ") + (on ? "on" : "off"));
    Show();
}

void ChordFollowScript::Press(const std::string& source, int channel, int note) {
    // A change of the setting not seen yet is carried out before the note is kept.
    FollowSetting();
    if (!On()) return;
    held_.push_back({source, channel, note});
    // Kept in both lists: held_ lasts until the release, pressed_ only until the next Update. A
    // key struck and let go between two frames has left held_ but still counts in the chord.
    pressed_.push_back(note);
}

// Once a frame after presses, so that keys struck together are read together (a
// chord's keys never land in the same instant), and never at releases: letting go
// of a chord key by key would read the keys still held as chords of their own.
void ChordFollowScript::Update() {
    if (!pressed_.empty()) {
        std::vector<int> notes = pressed_;
        pressed_.clear();
        // A new key is read together with those still down. Pressed keys still held come twice: 36
        // and 40 struck together give 36, 40, 36, 40.
        for (const HeldNote& h : held_) notes.push_back(h.note);
        std::optional<Chord> read = ReadChord(notes);
        // Notes that read as no chord leave the last one standing, and the same chord again
        // changes nothing.
        if (On() && read && read != chord_) {
            chord_ = read;
            changedAt_ = std::chrono::steady_clock::now();
            changePending_ = true;
            Show();
        }
    }
    // Runs in frames without presses too, because a render may have finished or failed, a retry
    // may be due, or the source may have been given another loop.
    FollowLoop();
}

// A clip that is not one of the rendered versions is its own base.
const audio::Clip* ChordFollowScript::BaseLoopOf(const audio::Clip* clip) const {
    for (const Followed& f : followed_)
        if (f.clip.get() == clip) return f.base.get();
    return clip;
}

// What a loop was written as: its chords bar by bar, its beats and its MIDI. It is read once for
// each base loop and kept in written_; null means that the loop cannot follow chords.
const ChordFollowScript::Written* ChordFollowScript::WrittenOf(const audio::Clip& base) {
    // The empty entry goes in first, so that each early return below leaves it as the remembered
    // answer and the files are not read again.
    auto [it, added] = written_.try_emplace(&base);
    if (!added) return it->second ? &*it->second : nullptr;
    auto* library = GetScene().Service<audio::ClipLibrary>();
    const audio::ClipLibrary::ClipSetEntry* entry = library ? library->ClipSetEntryOf(base) : nullptr;
    if (!entry) return nullptr;
    auto field = [&](const char* name) {
        auto f = entry->fields.find(name);
        return f == entry->fields.end() ? std::string() : f->second;
    };
    Written written;
    // Splits the field at spaces: in "C F", the first chord ends at 1, the next starts at 2 and
    // ends at 3, the end of the text. Doubled spaces give an empty piece, which is skipped.
    for (size_t at = 0; at < field("chords").size();) {
        const std::string chords = field("chords");
        size_t end = chords.find(' ', at);
        if (end == std::string::npos) end = chords.size();
        if (end > at) {
            std::optional<Chord> chord = ParseChord(std::string_view(chords).substr(at, end - at));
            // One unreadable chord rejects the whole loop, since leaving it out would shift the
            // chords of all later bars.
            if (!chord) return nullptr;
            written.barChords.push_back(*chord);
        }
        at = end + 1;
    }
    // A missing or non-numeric field gives 0, which the check below rejects.
    written.beatsPerBar = std::atoi(field("beatsPerBar").c_str());
    written.beats = entry->beats;
    written.midi = audio::ReadMidiFile(entry->midiPath);
    if (!field("bass").empty())
        if (auto bass = library->AssetFile(field("bass")))
            written.bass = audio::ReadMidiFile(bass->string());
    if (written.barChords.empty() || written.beatsPerBar <= 0 || written.midi.empty()) return nullptr;
    it->second = std::move(written);
    return &*it->second;
}

// The version of `base` over `chord`, or null when the loop should play as written for now. The
// clip returned may still be rendering; the caller checks IsReady where that matters.
std::shared_ptr<audio::Clip> ChordFollowScript::FollowedLoop(const std::shared_ptr<audio::Clip>& base, const Chord& chord) {
    const std::string name = chord.Name();
    for (Followed& f : followed_)
        if (f.base == base && f.chord == name) {
            // uses_ only grows, so the smallest `used` marks the version unused for longest.
            f.used = ++uses_;
            return f.clip;
        }
    if (auto failed = failed_.find({base.get(), name}); failed != failed_.end()) {
        const double wait = failed->second.retryAt - GetScene().Time().time;
        if (wait > 0) {
            // The retry is made only from Update, so a frame is asked for when the wait ends.
            RequestFrame(static_cast<float>(wait));
            return nullptr;  // as written until then
        }
    }
    const Written* written = WrittenOf(*base);
    auto* library = GetScene().Service<audio::ClipLibrary>();
    if (!written || !library) return nullptr;
    std::vector<unsigned char> midi = MapLoopToChord(written->midi, written->bass, written->barChords, written->beatsPerBar, chord);
    if (midi.empty()) {
        Log::Warning("follow my chords: " + base->Name() + " cannot be read as a pattern; it plays as it is");
        // Empties the entry, so WrittenOf answers null for this loop from now on, whatever the
        // chord, and the warning is not logged each frame. `written` points into that entry and
        // must not be used after this.
        written_[base.get()].reset();
        return nullptr;
    }
    std::shared_ptr<audio::Clip> clip = library->RenderLoopLike(*base, base->Name() + " in " + name, std::move(midi));
    if (!clip) return nullptr;
    // Room for the new one: the longest unused goes, never what the source holds.
    audio::AudioSource* source = loopSource.Get();
    const audio::Clip* held = source ? source->GetClip().get() : nullptr;
    if (followed_.size() >= kCachedLoops) {
        auto oldest = followed_.end();
        // With uses 3, 5 and 4, where 3 is the clip the source holds, the one with 4 goes. If
        // there is nothing but the held clip, nothing is erased.
        for (auto it = followed_.begin(); it != followed_.end(); ++it)
            if (it->clip.get() != held && (oldest == followed_.end() || it->used < oldest->used)) oldest = it;
        if (oldest != followed_.end()) followed_.erase(oldest);
    }
    followed_.push_back({base, name, clip, ++uses_});
    return clip;
}

// Takes out the versions that are neither ready nor able to be rendered any more, and sets when
// each may be tried again. Once erased here, a version is no longer found in the cache, so
// FollowedLoop orders it anew after the wait.
void ChordFollowScript::DropFailedRenders() {
    auto* library = GetScene().Service<audio::ClipLibrary>();
    if (!library) return;
    for (auto it = followed_.begin(); it != followed_.end();) {
        const audio::Clip& clip = *it->clip;
        if (clip.IsReady() || clip.CanBeRendered()) {
            ++it;
            continue;
        }
        Failed& failed = failed_[{it->base.get(), it->chord}];
        ++failed.times;
        // The wait doubles with each failure, 1, 2, 4, 8 times kFirstRetry, up to kLongestRetry.
        // The shift stops at 16, so a long row of failures cannot overflow the int.
        failed.retryAt = GetScene().Time().time + std::min(kLongestRetry, kFirstRetry * (1 << std::min(failed.times - 1, 16)));
        // Equal, not greater: the player is told once, not at each later failure.
        if (failed.times == kFailuresShown) {
            const std::string text = "The loop " + it->base->Name() + " cannot follow your chords: it failed to render over " + it->chord +
                                     " " + std::to_string(failed.times) + " times (" + library->FailureOf(clip) +
                                     "). It plays as written; Clavis tries again now and then.";
            if (auto* notices = GetScene().Service<Notices>()) {
                notices->Post(text, Notices::Severity::Warning, kFailureNotice);
                failureShown_ = true;
            } else {
                Log::Error(text);
            }
        }
        it = followed_.erase(it);
    }
}

void ChordFollowScript::FollowLoop() {
    audio::AudioSource* source = loopSource.Get();
    if (!source || !source->GetClip()) return;
    const std::shared_ptr<audio::Clip> clip = source->GetClip();
    std::shared_ptr<audio::Clip> base = clip;
    // Must come before DropFailedRenders, which may erase the very entry that links the playing
    // clip to its base; the rendered version would then be taken for a loop of its own.
    for (const Followed& f : followed_)
        if (f.clip == clip) base = f.base;
    DropFailedRenders();
    std::shared_ptr<audio::Clip> want = base;
    if (On() && chord_)
        if (auto followed = FollowedLoop(base, *chord_)) want = followed;
    // Logged once for each chord change, in the first frame where the wanted clip is ready.
    if (changePending_ && want->IsReady()) {
        changePending_ = false;
        const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - changedAt_).count() / 1000.0;
        Log::Info("follow my chords: " + want->Name() + " ready " + std::to_string(ms) + " ms after the chord, from the next beat");
    }
    // `want` differs from the base only when there is a chord, so chord_ can be read here. erase
    // tells whether this loop and chord had failed before; if so, the success ends the count and
    // takes back a notice still shown.
    if (want != base && want->IsReady() && failed_.erase({base.get(), chord_->Name()}) && failureShown_) {
        if (auto* notices = GetScene().Service<Notices>()) notices->Withdraw(kFailureNotice);
        failureShown_ = false;
    }
    if (want == clip) return;
    // The switch goes now, to wait in the audio thread for the PCM (if it is still
    // rendering) and then the beat: nothing here waits for either.
    const Written* written = WrittenOf(*base);
    const audio::ClipData* data = base->Data().get();
    if (!data || !written) return;  // the loop's own PCM is not in yet: its arrival comes back here
    // Frames in a beat, from the base because the wanted clip may have no PCM yet: 384000 frames
    // over 16 beats give 24000. A fraction of a frame is dropped.
    const int beat = static_cast<int>(static_cast<double>(data->Frames()) / written->beats);
    source->SwitchClip(want, beat);
}

// Takes out one matching entry, so a note pressed twice needs two releases; a release without a
// press does nothing. The chord stays as it was read.
void ChordFollowScript::Release(const std::string& source, int channel, int note) {
    auto it = std::find_if(held_.begin(), held_.end(),
                           [&](const HeldNote& h) { return h.source == source && h.channel == channel && h.note == note; });
    if (it != held_.end()) held_.erase(it);
}

void ChordFollowScript::ReleaseSource(const std::string& source) {
    std::erase_if(held_, [&](const HeldNote& h) { return h.source == source; });
}

void ChordFollowScript::Show() {
    // Empty when off or before the first chord, which clears the labels.
    const std::string name = On() && chord_ ? chord_->Name() : std::string();
    for (const auto& ref : chordLabels)
        if (Text* label = ref.Get(); label && label->GetText() != name) label->SetText(name);
}

void ChordFollowScript::OnNoteOn(const std::string& deviceId, int, int channel, int note, int) {
    const SettingsStore* settings = Settings();
    // The split is compared with the note as it arrives, before any transpose.
    if (!settings || settings->GetInt(SettingKeys::kMidi) != 1 || !ChordZone::TakesMidiNote(*settings, note)) return;
    Press(deviceId, channel, note);
}

// Not filtered as presses are: the split or the settings may have changed while the key was down,
// and its note would then stay in held_.
void ChordFollowScript::OnNoteOff(const std::string& deviceId, int, int channel, int note, int) {
    Release(deviceId, channel, note);
}

void ChordFollowScript::OnControlChange(const std::string& deviceId, int, int channel, int function, int) {
    if (function != 120 && function != 123) return;  // All Sound Off, All Notes Off
    // Only this device's notes on this channel; its other channels keep theirs.
    std::erase_if(held_, [&](const HeldNote& h) { return h.source == deviceId && h.channel == channel; });
}

// After a reset, or when a device comes or goes, the releases of its held keys may never arrive,
// so its notes on all channels are let go here. Otherwise they would be read into each later
// chord.
void ChordFollowScript::OnReset(const std::string& deviceId, int) { ReleaseSource(deviceId); }
void ChordFollowScript::OnInputDeviceAttached(const std::string& deviceId) { ReleaseSource(deviceId); }
void ChordFollowScript::OnInputDeviceDetached(const std::string& deviceId) { ReleaseSource(deviceId); }

}  // namespace clavis

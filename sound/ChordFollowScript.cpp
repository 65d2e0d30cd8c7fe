#include "sound/ChordFollowScript.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/midi/MidiAccess.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Text.h"
#include "keyboard/KeyScript.h"
#include "settings/ChordZone.h"
#include "settings/SettingKeys.h"

namespace clavis {

void ChordFollowScript::Register(TypeRegistry& registry) {
    registry.Register<ChordFollowScript>("ChordFollowScript")
        .Field("chordKeys", &ChordFollowScript::chordKeys)
        .Field("chordLabels", &ChordFollowScript::chordLabels)
        .Operation("FollowChordsOn", &ChordFollowScript::FollowChordsOn)
        .Operation("FollowChordsOff", &ChordFollowScript::FollowChordsOff);
}

SettingsStore* ChordFollowScript::Settings() const { return GetScene().Service<SettingsStore>(); }

bool ChordFollowScript::On() const {
    const SettingsStore* settings = Settings();
    return settings && ChordZone::On(*settings);
}

void ChordFollowScript::Start() {
    for (const auto& ref : chordKeys) {
        KeyScript* key = ref.Get() ? ref.Get()->GetComponent<KeyScript>() : nullptr;
        if (!key) {
            Log::Warning(Owner().Path() + ": ChordFollowScript.chordKeys names an object without a KeyScript");
            continue;
        }
        key->SetChordListener([this](int note, bool down) {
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
        });
    wasOn_ = On();
    Show();
}

void ChordFollowScript::OnDestroy() {
    for (const auto& ref : chordKeys)
        if (KeyScript* key = ref.Get() ? ref.Get()->GetComponent<KeyScript>() : nullptr) key->SetChordListener({});
    if (SettingsStore* settings = Settings()) settings->Changed().Unsubscribe(settingsSubscription_);
    if (auto* access = GetScene().Service<midi::MidiAccess>())
        if (midi::MidiManager* manager = access->IfCreated()) manager->UnregisterReceiver(Owner());
}

void ChordFollowScript::FollowChordsOn() {
    if (SettingsStore* settings = Settings()) settings->Store(SettingKeys::kFollowChords, 1);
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
    if (!on) {
        held_.clear();
        pressed_.clear();
        chord_.reset();
    }
    Log::Info(std::string("follow my chords: ") + (on ? "on" : "off"));
    Show();
}

void ChordFollowScript::Press(const std::string& source, int channel, int note) {
    FollowSetting();
    if (!On()) return;
    held_.push_back({source, channel, note});
    pressed_.push_back(note);
}

// Once a frame after presses, so that keys struck together are read together (a
// chord's keys never land in the same instant), and never at releases: letting go
// of a chord key by key would read the keys still held as chords of their own.
void ChordFollowScript::Update() {
    if (pressed_.empty()) return;
    std::vector<int> notes = pressed_;
    pressed_.clear();
    for (const HeldNote& h : held_) notes.push_back(h.note);
    std::optional<Chord> read = ReadChord(notes);
    if (!On() || !read || read == chord_) return;
    chord_ = read;
    Show();
}

void ChordFollowScript::Release(const std::string& source, int channel, int note) {
    auto it = std::find_if(held_.begin(), held_.end(),
                           [&](const HeldNote& h) { return h.source == source && h.channel == channel && h.note == note; });
    if (it != held_.end()) held_.erase(it);
}

void ChordFollowScript::ReleaseSource(const std::string& source) {
    std::erase_if(held_, [&](const HeldNote& h) { return h.source == source; });
}

void ChordFollowScript::Show() {
    const std::string name = On() && chord_ ? chord_->Name() : std::string();
    for (const auto& ref : chordLabels)
        if (Text* label = ref.Get(); label && label->GetText() != name) label->SetText(name);
}

void ChordFollowScript::OnNoteOn(const std::string& deviceId, int, int channel, int note, int) {
    const SettingsStore* settings = Settings();
    if (!settings || settings->GetInt(SettingKeys::kMidi) != 1 || !ChordZone::TakesMidiNote(*settings, note)) return;
    Press(deviceId, channel, note);
}

void ChordFollowScript::OnNoteOff(const std::string& deviceId, int, int channel, int note, int) {
    Release(deviceId, channel, note);
}

void ChordFollowScript::OnControlChange(const std::string& deviceId, int, int channel, int function, int) {
    if (function != 120 && function != 123) return;  // All Sound Off, All Notes Off
    std::erase_if(held_, [&](const HeldNote& h) { return h.source == deviceId && h.channel == channel; });
}

void ChordFollowScript::OnReset(const std::string& deviceId, int) { ReleaseSource(deviceId); }
void ChordFollowScript::OnInputDeviceAttached(const std::string& deviceId) { ReleaseSource(deviceId); }
void ChordFollowScript::OnInputDeviceDetached(const std::string& deviceId) { ReleaseSource(deviceId); }

}  // namespace clavis

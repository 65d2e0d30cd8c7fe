#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/midi/MidiReceiver.h"
#include "sound/chords/Chord.h"

namespace clavis {

class GameObject;
class SettingsStore;
class Text;
class TypeRegistry;

// "Follow my chords" (the Loops panel's switch, stored as "FollowChords", off by
// default). While it is on, the screen's lowest octave (C2-B2) and a MIDI
// keyboard's notes below the split point ("ChordSplit") are read as a chord in
// the frame of a press (ReadChord: root and kind, any inversion, the single-finger rules);
// those keys do not sound. Releasing keeps the chord until another is held; the
// chord's name shows on `chordLabels` (beside the running loop). Off again forgets
// the chord and the held keys.
//
// The screen's keys come through their KeyScript (SetChordListener on `chordKeys`,
// the key objects C2-B2); MIDI notes come to this object as a receiver of the MIDI
// package, read while "MIDI" holds 1 (the bridge leaves them alone).
class ChordFollowScript : public Component, public midi::MidiReceiver {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void FollowChordsOn();
    void FollowChordsOff();

    // The chord being followed (none before the first one is held, or while off).
    const std::optional<Chord>& Current() const { return chord_; }

    void OnNoteOn(const std::string& deviceId, int group, int channel, int note, int velocity) override;
    void OnNoteOff(const std::string& deviceId, int group, int channel, int note, int velocity) override;
    void OnControlChange(const std::string& deviceId, int group, int channel, int function, int value) override;
    void OnReset(const std::string& deviceId, int group) override;
    void OnInputDeviceAttached(const std::string& deviceId) override;
    void OnInputDeviceDetached(const std::string& deviceId) override;

private:
    struct HeldNote {
        std::string source;  // the MIDI device; empty for the screen's keys
        int channel = -1;
        int note = 0;
    };

    SettingsStore* Settings() const;
    bool On() const;
    void Press(const std::string& source, int channel, int note);
    void Release(const std::string& source, int channel, int note);
    void ReleaseSource(const std::string& source);
    void FollowSetting();
    void Show();

    std::vector<Ref<GameObject>> chordKeys;
    std::vector<Ref<Text>> chordLabels;

    std::vector<HeldNote> held_;
    std::vector<int> pressed_;  // since the last reading (released again or not)
    std::optional<Chord> chord_;
    bool wasOn_ = false;
    uint64_t settingsSubscription_ = 0;
};

}  // namespace clavis

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/SourceId.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/midi/MidiReceiver.h"
#include "midi/HeldNotes.h"

namespace clavis {

namespace audio {
class Mixer;
}
class KeyScript;
class TypeRegistry;

// Lets a MIDI keyboard play the on-screen keys: while the stored "MIDI" is 1, a
// note-on of notes 36 to 72 presses key object note − 36 and a note-off releases
// it, whatever the device, channel or velocity; the pitch wheel sets the mixer's
// "PitchShifter" from 0.65 (bottom) through about 1 (centre) to 1.35 (top).
// Device attach and detach are logged whatever "MIDI" holds. While "Follow my
// chords" is on, the notes below the split point press no key: the chord follower
// (sound/ChordFollowScript) reads them (settings/ChordZone.h).
//
// Nothing a MIDI source pressed stays stuck: the bridge remembers which key each
// sounding note pressed (HeldNotes) and whose pedal is down. A note-off releases the
// key its own note-on pressed, whatever the transpose is now; everything a source
// holds (its notes and its pedal) is let go when the source is detached, when "MIDI"
// stops holding 1 (switched here or by another copy), at All Notes Off (CC 123,
// per channel), All Sound Off (CC 120: released and silenced at once), Reset All
// Controllers (CC 121: the pedal lifted, the wheel centred) and System Reset (FF:
// all of it). Panic (the Keyboard panel's button, or the Backspace key) silences
// every key at once, whoever pressed it, and lifts every pedal.
//
// So that a MIDI note sounds in the audio cycle that reads it, the bridge tells the
// audio engine every frame which source each note would play (the key's own
// audio source, at full volume, while "MIDI" holds 1); the key's SoundPlay then
// takes over the note already sounding (see AudioEngine::PublishInputStarts).
// That table must never play what the bridge would not ("MIDI" switched off, the
// transpose changed, also by another copy while this one runs no frames): the
// settings store's watcher holds the audio thread's starts back the moment the file
// changes (SettingsStore::FileTouched), and the bridge publishes again when the
// store tells the main thread what changed.
class MidiPlayScript : public Component, public midi::MidiReceiver {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void OnNoteOn(const std::string& deviceId, int group, int channel, int note, int velocity) override;
    void OnNoteOff(const std::string& deviceId, int group, int channel, int note, int velocity) override;
    void OnPitchWheel(const std::string& deviceId, int group, int channel, int amount) override;
    void OnControlChange(const std::string& deviceId, int group, int channel, int function, int value) override;
    void OnReset(const std::string& deviceId, int group) override;
    void OnInputDeviceAttached(const std::string& deviceId) override;
    void OnInputDeviceDetached(const std::string& deviceId) override;

    // Silences every key now (released, its sound stopped), lifts every pedal and
    // centres the wheel.
    void Panic();
    static constexpr const char* kPanicKey = "Backspace";

    // The "PitchShifter" value for a wheel amount, in single precision; the
    // intermediate value is what the handler logs.
    float PitchFor(int amount, float* intermediate = nullptr) const;

    // Keyboard feel (stored settings, off by default):
    //  - "VelocityCurve" 1..3: a note-on plays at (velocity / 127) ^ 0.5, 1 or 2
    //    (light, normal, heavy touch) instead of full volume;
    //  - "SustainPedal" 1: MIDI CC 64 (down at 64 and above) and the space bar hold
    //    the keys' releases until the pedal comes up;
    //  - "MidiTranspose" -2..2: octaves added to every MIDI note before it finds its key.
    static float VelocityLevel(int curve, int velocity);

    std::vector<Ref<GameObject>> clips;  // the 37 key objects, note 36 first
    audio::Mixer* mixer = nullptr;

private:
    float ScaleValue(float originalValue) const;
    bool MidiOn() const;
    KeyScript* KeyAt(size_t index) const;
    void NoteOn(const std::string& source, int channel, int note, int velocity);
    void NoteOff(const std::string& source, int channel, int note);
    // Releases the keys; `cut` stops their sound at once instead of fading it.
    void ReleaseKeys(const std::vector<size_t>& keys, bool cut = false);
    // Lets go of everything MIDI holds once "MIDI" no longer holds 1.
    void FollowMidiSwitch();
    void CentreWheel();
    void PublishInputStarts();
    void OnSettingsChanged();
    int Transpose() const;
    void SetPedal();

    // Fixed at construction, not set from data.
    const float originalMin = 0.1808f;
    const float originalMax = 1.8191f;
    const float targetMin = 0.5f;
    const float targetMax = 1.2f;

    // What was last published for real-time starts, to publish only changes.
    bool publishedOn_ = false;
    uint32_t publishedGeneration_ = 0;
    bool published_ = false;
    std::vector<audio::SourceId> publishedSources_;
    std::vector<float> publishedLevels_;
    std::vector<float> publishedTones_;
    HeldNotes held_;
    bool midiWasOn_ = false;   // "MIDI" as last seen
    bool spacePedal_ = false;  // the space bar down
    bool pedalShown_ = false;  // what the keys were last told
    // The wheel is logged once a gesture: at its first message away from rest, and
    // when it is back at the centre (a line per message would flood the log).
    bool wheelMoving_ = false;
    int wheelMessages_ = 0;
    uint64_t fileTouchedSubscription_ = 0;
    uint64_t settingsSubscription_ = 0;
};

}  // namespace clavis

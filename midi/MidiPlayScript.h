#pragma once
#include <vector>

#include "engine/audio/SourceId.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/midi/MidiReceiver.h"

namespace clavis {

namespace audio {
class Mixer;
}
class TypeRegistry;

// Lets a MIDI keyboard play the on-screen keys: while the stored "MIDI" is 1, a
// note-on of notes 36 to 72 presses key object note − 36 and a note-off releases
// it, whatever the device, channel or velocity; the pitch wheel sets the mixer's
// "PitchShifter" from 0.65 (bottom) through about 1 (centre) to 1.35 (top).
// Device attach and detach are logged whatever "MIDI" holds.
//
// So that a MIDI note sounds in the audio cycle that reads it, the bridge tells the
// audio engine every frame which source each note would play (the key's own
// audio source, at full volume, while "MIDI" holds 1); the key's SoundPlay then
// takes over the note already sounding (see AudioEngine::PublishInputStarts).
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
    void OnInputDeviceAttached(const std::string& deviceId) override;
    void OnInputDeviceDetached(const std::string& deviceId) override;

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
    void Key(int note, bool press, int velocity = 127);
    void PublishInputStarts();
    int Transpose() const;
    void SetPedal();

    // Fixed at construction, not set from data.
    const float originalMin = 0.1808f;
    const float originalMax = 1.8191f;
    const float targetMin = 0.5f;
    const float targetMax = 1.2f;

    // What was last published for real-time starts, to publish only changes.
    bool publishedOn_ = false;
    std::vector<audio::SourceId> publishedSources_;
    std::vector<float> publishedLevels_;
    bool midiPedal_ = false;   // CC 64 down
    bool spacePedal_ = false;  // the space bar down
    bool pedalShown_ = false;  // what the keys were last told
};

}  // namespace clavis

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
    void OnInputDeviceAttached(const std::string& deviceId) override;
    void OnInputDeviceDetached(const std::string& deviceId) override;

    // The "PitchShifter" value for a wheel amount, in single precision; the
    // intermediate value is what the handler logs.
    float PitchFor(int amount, float* intermediate = nullptr) const;

    std::vector<Ref<GameObject>> clips;  // the 37 key objects, note 36 first
    audio::Mixer* mixer = nullptr;

private:
    float ScaleValue(float originalValue) const;
    bool MidiOn() const;
    void Key(int note, bool press);
    void PublishInputStarts();

    // Fixed at construction, not set from data.
    const float originalMin = 0.1808f;
    const float originalMax = 1.8191f;
    const float targetMin = 0.5f;
    const float targetMax = 1.2f;

    // What was last published for real-time starts, to publish only changes.
    bool publishedOn_ = false;
    std::vector<audio::SourceId> publishedSources_;
};

}  // namespace clavis

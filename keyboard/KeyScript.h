#pragma once
#include <functional>

#include "engine/audio/scene/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Types.h"

namespace clavis {

class Image;
class SettingsStore;
class TypeRegistry;

// One on-screen key: its voice (the audio source on its object) and its face (the
// image on its object). A press plays the sample from the start at full volume in
// the pressed colour; a release gives back the resting colour and starts a fade
// that lowers the volume every 0.02 s at a rate set by the stored sustain mode and
// by the band the volume is in, until it reaches 0 or the key is pressed again.
//
// States: Resting (downKeyActive true), Held (true), Fading (false, from a release
// until the fade reaches 0 or a press). A key runs at most one fade: a release
// after a press starts it afresh (its first step at once), a second release
// without a press between leaves it running, so a flood of releases costs no more
// than one.
// The stored settings are read at every press, release and fade step.
class KeyScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;
    void Update() override;

    void SoundPlay();
    void SoundStop();
    // A press at `level` (0..1) instead of full volume: a MIDI note under velocity
    // sensitivity, or a touch under touch dynamics. With "SoftNotesDarker" 1 the
    // note's tone follows `velocity` (VelocityTone.h). SoundPlay is a press at full
    // level and full tone.
    void SoundPlayAt(float level, int velocity = 100);
    // A press by the key's touch control: at full level, or with "TouchDynamics" 1
    // at the level of where (or how hard) it was touched (TouchDynamics.h).
    void TouchPlay();

    // The sustain pedal, told by the MIDI bridge. While it is down a release lets
    // the key up but the sound waits, and the face shows the held note in a lighter
    // pressed colour (PedalColor): its fade starts when the pedal comes up, unless
    // the key is pressed again before. Pressing the pedal while a released note
    // still fades catches it as on a piano: the fade stops where it is (the note
    // goes on at that level) and goes on when the pedal comes up.
    void SustainPedal(bool down);
    bool ReleaseWaiting() const { return _releaseWaiting; }
    // Halfway between the pressed and the resting colour.
    Color PedalColor() const;
    void KeyDownColor();
    void KeyUpColor();

    // The chord follower's hold on the key. While "Follow my chords" takes the key
    // (settings/ChordZone.h, asked at every press), a press shows on the face and goes
    // to the listener instead of sounding, and so does its release (whatever the
    // setting is by then); the pedal does not hold it.
    using ChordListener = std::function<void(int note, bool down)>;
    void SetChordListener(ChordListener listener) { chordListener_ = std::move(listener); }
    bool HeldAsChord() const { return heldAsChord_; }

    // Fade multiplier for the sustain mode and the volume band (single precision,
    // tested from the top band down: above 0.8, above 0.2, above 0).
    float FadeMultiplier(int sustainMode, float volume) const;

    bool DownKeyActive() const { return downKeyActive; }
    // Raised at every press (true) and release (false), whoever made it: touch, a
    // computer key, MIDI or the practice player. Main thread.
    Event<KeyScript&, bool> Pressed;
    const Color& ColoredKeys() const { return coloredKeys; }

    static constexpr const char* kFadeRoutine = "SoundStopTimer";

private:
    void Press(float level, int velocity, bool toneFollowsVelocity);
    // Ends a running fade and starts the fade anew.
    void StartFade();
    Routine SoundStopTimer();
    SettingsStore& Settings() const;
    Color FaceColor() const;
    Color PressedColor() const;
    Color RestingColor() const;
    void SetFaceColor(const Color& color);

    Ref<audio::AudioSource> audioSource;
    bool downKeyActive = true;
    float soundVolume1 = 32;
    float soundVolume2 = 16;
    float soundVolume3 = 8;
    Color greyColor;
    Color blueColor;
    Color greenColor;
    Color redColor;
    Color pinkColor;
    Color orangeColor;
    Color yellowColor;
    Color defaultColor;
    Color coloredGrey;
    Color coloredKeys{0, 0, 0, 0};
    Ref<Image> keyImage;
    bool _pedalDown = false;
    bool _releaseWaiting = false;  // released while the pedal was down, or caught fading by it
    bool _caught = false;          // caught fading by the pedal (not released under it)
    ChordListener chordListener_;
    bool heldAsChord_ = false;     // the press went to the chord listener

public:
    KeyCode key;
    // The MIDI note number the key stands for, written to a recording's MIDI file
    // at every press and release (-1: not recorded).
    int note = -1;
};

}  // namespace clavis

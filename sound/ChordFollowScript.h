#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/midi/MidiReceiver.h"
#include "sound/chords/Chord.h"

namespace clavis {

class GameObject;
class SettingsStore;
class Slider;
class Text;
class Toggle;
class TypeRegistry;

// "Follow my chords" (the Loops panel's switch, stored as "FollowChords", off by
// default). While it is on, the screen's lowest octave (C2-B2) and a MIDI
// keyboard's notes below the split point ("ChordSplit") are read as a chord in
// the frame of a press (ReadChord: root and kind, any inversion, the single-finger rules);
// those keys do not sound. Releasing keeps the chord until another is held; the
// chord's name shows on `chordLabels` (beside the running loop). Off again forgets
// the chord and the held keys.
//
// The loops follow the chord: while the loop player's source (`loopSource`) plays
// a loop of the clip set that says which chord each of its bars was written over,
// the source moves on, at its next beat and where it is in the loop, to that loop
// rendered over the held chord (MapLoopToChord: the chord loops' parts and a drum
// loop's bass line; the drums as they are), made on the clip loader's workers and
// kept for the last kCachedLoops loop and chord pairs. Off again, it moves back to
// the loop itself at the next beat. While it is on, the loop workers stay warm
// (their SoundFont and presets loaded), so that a chord change renders at once.
// A render that fails leaves the loop playing as written and is tried again after
// a wait that doubles with each failure (kFirstRetry up to kLongestRetry); the
// kFailuresShown-th failure in a row posts a notice saying so, withdrawn once a
// followed loop renders again or following is off.
//
// Where the loops cannot be rendered over other chords (a build without a synth:
// the browser's, which plays loops rendered ahead of time), the switch (`followSwitch`)
// cannot be turned on, `hint` says why, and a stored "FollowChords" of 1 is set back
// to 0 (else the lowest keys would be taken for chords nobody plays).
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
    // The split slider moved: MIDI notes below its value are chord keys ("ChordSplit").
    void ChordSplitSet();
    // "below C3": what `splitLabel` reads for a split point.
    static std::string SplitText(int split);
    static constexpr const char* kUnavailable =
        "Not in this version: it cannot render the loops over other chords here, so they play as written.";

    // The chord being followed (none before the first one is held, or while off).
    const std::optional<Chord>& Current() const { return chord_; }
    // The loop a clip on the loop player's source stands for: the clip-set loop a
    // followed loop was made from, or the clip itself.
    const audio::Clip* BaseLoopOf(const audio::Clip* clip) const;

    static constexpr size_t kCachedLoops = 8;
    static constexpr double kFirstRetry = 1.0;     // seconds
    static constexpr double kLongestRetry = 60.0;
    static constexpr int kFailuresShown = 3;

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
    void ShowSplit();

    // The loop that should sound now, switched to at the next beat once it is rendered.
    void FollowLoop();
    struct Followed {
        std::shared_ptr<audio::Clip> base;
        std::string chord;
        std::shared_ptr<audio::Clip> clip;
        uint64_t used = 0;
    };
    // The written loop's notes, read once per loop.
    struct Written {
        std::vector<unsigned char> midi;
        std::vector<unsigned char> bass;
        std::vector<Chord> barChords;
        int beatsPerBar = 0;
        double beats = 0;
    };
    const Written* WrittenOf(const audio::Clip& base);
    std::shared_ptr<audio::Clip> FollowedLoop(const std::shared_ptr<audio::Clip>& base, const Chord& chord);
    // Followed loops whose render failed leave the cache, to be tried again later.
    void DropFailedRenders();
    void KeepRenderersWarm(bool warm);

    std::vector<Ref<GameObject>> chordKeys;
    std::vector<Ref<Text>> chordLabels;
    Ref<audio::AudioSource> loopSource;
    Ref<Slider> splitSlider;  // shows the stored split point from start on
    Ref<Text> splitLabel;
    Ref<Toggle> followSwitch;
    Ref<Text> hint;
    bool available_ = true;  // the loops can be rendered over other chords here

    std::vector<HeldNote> held_;
    std::vector<int> pressed_;  // since the last reading (released again or not)
    std::optional<Chord> chord_;
    bool wasOn_ = false;
    std::vector<Followed> followed_;
    std::map<const audio::Clip*, std::optional<Written>> written_;  // none: not a loop to follow
    uint64_t uses_ = 0;
    // Renders that failed, by loop and chord: how often in a row, and when to try
    // again (scene time, seconds).
    struct Failed {
        int times = 0;
        double retryAt = 0;
    };
    std::map<std::pair<const audio::Clip*, std::string>, Failed> failed_;
    bool failureShown_ = false;
    // From the chord's reading to the switch that plays it (the log line).
    std::chrono::steady_clock::time_point changedAt_;
    bool changePending_ = false;
    uint64_t settingsSubscription_ = 0;
};

}  // namespace clavis

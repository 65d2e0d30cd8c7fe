#pragma once
// The stored settings' keys, below the shell, the keys, the MIDI bridge and the loops
// that all read them (header only: nothing here needs a library).

namespace clavis::SettingKeys {

// The stored settings: integers, 0 when never stored.
inline constexpr const char* kKeyName = "KeyName";        // which key labels are shown
inline constexpr const char* kKeyColor = "KeyColor";      // pressed colour while no scheme is on
inline constexpr const char* kColoredKey = "ColoredKey";  // colour scheme
inline constexpr const char* kSustainMode = "SustainMode";
inline constexpr const char* kMidi = "MIDI";              // 1: MIDI notes are played
// Keyboard feel; 0 (never stored) is the plain behaviour.
inline constexpr const char* kVelocityCurve = "VelocityCurve";  // 0 off (full level), 1 light, 2 normal, 3 heavy touch
inline constexpr const char* kSustainPedal = "SustainPedal";    // 1: MIDI CC 64 and the space bar hold releases
inline constexpr const char* kMidiTranspose = "MidiTranspose";  // octaves added to MIDI notes, -2..2
inline constexpr const char* kTouchDynamics = "TouchDynamics";  // 1: where a key is touched sets how loud it plays
inline constexpr const char* kSoftNotesDarker = "SoftNotesDarker";  // 1: a note's timbre follows its velocity
// Where am I on the keyboard; 0 (never stored) is off.
inline constexpr const char* kKeyOctaves = "KeyOctaves";  // 1: the key labels carry their octave (C4)
inline constexpr const char* kKeyHints = "KeyHints";      // 1: each key shows its computer key
// Follow my chords; 0 (never stored) is off, and the loops play as they are.
inline constexpr const char* kFollowChords = "FollowChords";  // 1: the lowest keys are read as chords
inline constexpr const char* kChordSplit = "ChordSplit";      // MIDI notes below this one are chord keys (0: 48, C3)

}  // namespace clavis::SettingKeys

#pragma once
#include <algorithm>

#include "settings/SettingKeys.h"

// Which keys are read as chords while "Follow my chords" is on (the keys, the MIDI
// bridge and the chord follower all ask here, at every note): the screen's lowest
// octave, C2 to B2, and a MIDI keyboard's notes below the stored split point.
// `Settings` is the stored-settings store (anything with GetInt(key)), which this
// folder, below the engine's users, does not include.
namespace clavis::ChordZone {

inline constexpr int kDefaultSplit = 48;  // C3: below it, C2-B2 as on the screen
inline constexpr int kLowestSplit = 25;
inline constexpr int kHighestSplit = 96;
inline constexpr int kScreenFirst = 36;
inline constexpr int kScreenEnd = 48;  // one past the screen's chord keys

template <class Settings>
inline bool On(const Settings& settings) { return settings.GetInt(SettingKeys::kFollowChords) == 1; }

template <class Settings>
inline int Split(const Settings& settings) {
    const int stored = settings.GetInt(SettingKeys::kChordSplit);
    return stored == 0 ? kDefaultSplit : std::clamp(stored, kLowestSplit, kHighestSplit);
}

// A screen key (its MIDI note number) is a chord key.
template <class Settings>
inline bool TakesScreenKey(const Settings& settings, int note) {
    return note >= kScreenFirst && note < kScreenEnd && On(settings);
}

// A note from a MIDI keyboard, as it arrives (before any transpose), is a chord key.
template <class Settings>
inline bool TakesMidiNote(const Settings& settings, int note) { return note < Split(settings) && On(settings); }

}  // namespace clavis::ChordZone

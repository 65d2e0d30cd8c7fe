#pragma once
#include <algorithm>

#include "engine/storage/SettingsStore.h"
#include "settings/SettingKeys.h"

// Which keys are read as chords while "Follow my chords" is on (the keys, the MIDI
// bridge and the chord follower all ask here, at every note): the screen's lowest
// octave, C2 to B2, and a MIDI keyboard's notes below the stored split point.
namespace clavis::ChordZone {

inline constexpr int kDefaultSplit = 48;  // C3: below it, C2-B2 as on the screen
inline constexpr int kLowestSplit = 25;
inline constexpr int kHighestSplit = 96;
inline constexpr int kScreenFirst = 36;
inline constexpr int kScreenEnd = 48;  // one past the screen's chord keys

inline bool On(const SettingsStore& settings) { return settings.GetInt(SettingKeys::kFollowChords) == 1; }

inline int Split(const SettingsStore& settings) {
    const int stored = settings.GetInt(SettingKeys::kChordSplit);
    return stored == 0 ? kDefaultSplit : std::clamp(stored, kLowestSplit, kHighestSplit);
}

// A screen key (its MIDI note number) is a chord key.
inline bool TakesScreenKey(const SettingsStore& settings, int note) {
    return note >= kScreenFirst && note < kScreenEnd && On(settings);
}

// A note from a MIDI keyboard, as it arrives (before any transpose), is a chord key.
inline bool TakesMidiNote(const SettingsStore& settings, int note) { return note < Split(settings) && On(settings); }

}  // namespace clavis::ChordZone

#pragma once

namespace clavis::SettingKeys {

// The stored settings: integers, 0 when never stored.
inline constexpr const char* kKeyName = "KeyName";        // which key labels are shown
inline constexpr const char* kKeyColor = "KeyColor";      // pressed colour while no scheme is on
inline constexpr const char* kColoredKey = "ColoredKey";  // colour scheme
inline constexpr const char* kSustainMode = "SustainMode";
inline constexpr const char* kMidi = "MIDI";              // 1: MIDI notes are played

}  // namespace clavis::SettingKeys

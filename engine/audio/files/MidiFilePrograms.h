#pragma once
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace clavis::audio {

// The (channel 0-15, program 0-127) pairs that a Standard MIDI File selects with
// program changes, found by walking its tracks (midi::ReadFileEvents). Damaged or
// cut-short data yields what was found before the damage; nothing is read past the end.
std::set<std::pair<int, int>> MidiFilePrograms(std::span<const unsigned char> smf);

// The file's bytes (empty when it cannot be read).
std::vector<unsigned char> ReadMidiFile(const std::string& path);

}  // namespace clavis::audio

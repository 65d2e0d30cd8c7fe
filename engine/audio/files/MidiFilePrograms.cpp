/*
 * Collects the presets a MIDI file asks for, so that RenderMidiLoop can pin them before it plays,
 * and reads the file's bytes.
 */
#include "engine/audio/files/MidiFilePrograms.h"

#include "engine/core/TextFile.h"
#include "engine/midi/MidiFile.h"

namespace clavis::audio {

std::set<std::pair<int, int>> MidiFilePrograms(std::span<const unsigned char> smf) {
    std::set<std::pair<int, int>> programs;
    Result<midi::FileHeader> header = midi::ReadFileHeader(smf, "the loop");
    // An unreadable header gives an empty set, the same result as a file without program changes.
    if (!header) return programs;
    // Damage ends the walk; what was found before it stands.
    (void)midi::ReadFileEvents(smf, *header, "the loop", [&](const midi::FileEvent& e) {
        // Status 0xC9 with data byte 5 gives the pair (9, 5); the set folds repeats into one.
        if ((e.status & 0xF0) == 0xC0) programs.insert({static_cast<int>(e.status & 0x0F), e.data[0]});
        return true;
    });
    return programs;
}

std::vector<unsigned char> ReadMidiFile(const std::string& path) {
    auto bytes = ReadTextFile(path, midi::kMaxMidiFileBytes);
    if (!bytes) return {};
    return {bytes->begin(), bytes->end()};
}

}  // namespace clavis::audio

// libFuzzer target for what reads Standard MIDI Files: the walk over a file's tracks
// that finds the programs a loop selects before it is rendered, and the reader that
// turns a piece into notes for the Practice panel (then fitted to the keys and played
// through once). Run:
//   fuzz_midi_file fuzz/midifile/corpus -max_total_time=60
// Checked for every input: nothing is read out of bounds (the sanitizers); every pair
// found is a channel 0-15 with a program 0-127, and a file cut short finds no program
// that the whole file does not; a piece that is read has notes 0-127 on channels 0-15,
// sorted, at finite times that never run backwards, bars in order, no more notes than
// the limit; every key the player presses is released again when it stops.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>

#include "engine/audio/files/MidiFilePrograms.h"
#include "engine/midi/MidiFile.h"
#include "practice/Piece.h"
#include "practice/PlayAlong.h"

namespace {

void CheckPrograms(std::span<const unsigned char> whole) {
    const auto programs = clavis::audio::MidiFilePrograms(whole);
    for (const auto& [channel, program] : programs)
        if (channel < 0 || channel > 15 || program < 0 || program > 127) std::abort();
    for (const auto& pair : clavis::audio::MidiFilePrograms(whole.first(whole.size() / 2)))
        if (!programs.count(pair)) std::abort();
}

void CheckPiece(std::span<const unsigned char> whole) {
    auto read = clavis::midi::ParseMidiFile(whole, "fuzz.mid");
    if (!read.Ok()) {
        if (read.Message().find("fuzz.mid") == std::string::npos) std::abort();  // every refusal names the file
        return;
    }
    const auto& content = *read;
    if (content.notes.empty() || content.notes.size() > clavis::midi::kMaxMidiFileNotes) std::abort();
    double last = 0;
    for (const auto& n : content.notes) {
        if (n.note < 0 || n.note > 127 || n.channel < 0 || n.channel > 15 || n.velocity < 1 || n.velocity > 127) std::abort();
        if (!std::isfinite(n.start) || !std::isfinite(n.duration) || n.start < last || n.duration < 0) std::abort();
        if (n.start + n.duration > content.length + 1e-6 * (1 + content.length)) std::abort();
        last = n.start;
    }
    for (size_t i = 1; i < content.barStarts.size(); ++i)
        if (!(content.barStarts[i] > content.barStarts[i - 1])) std::abort();

    clavis::practice::Piece piece = clavis::practice::MakePiece(content, "fuzz", 36, 72);
    if (piece.shift % 12 != 0) std::abort();
    clavis::practice::PlayAlong player;
    player.Load(piece);
    player.SetTempo(1.5);
    player.Start();
    std::map<int, int> held;
    const double step = std::max(0.01, piece.length / 64);
    for (int i = 0; i < 80 && player.Running(); ++i) {
        player.Advance(step);
        for (const auto& a : player.TakeActions()) held[a.note] += a.down ? 1 : -1;
    }
    player.Stop();
    for (const auto& a : player.TakeActions()) held[a.note] += a.down ? 1 : -1;
    for (const auto& [note, count] : held)
        if (count != 0 || note < 36 || note > 72) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const unsigned char> whole(data, size);
    CheckPrograms(whole);
    CheckPiece(whole);
    return 0;
}

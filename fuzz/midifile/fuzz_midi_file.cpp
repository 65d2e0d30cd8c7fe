// libFuzzer target for the walk over a Standard MIDI File's tracks that finds the
// programs a loop selects before it is rendered. Run:
//   fuzz_midi_file fuzz/midifile/corpus -max_total_time=60
// Checked for every input: nothing is read out of bounds (the sanitizers), every pair
// found is a channel 0-15 with a program 0-127, and a file cut short finds no program
// that the whole file does not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/audio/files/MidiFilePrograms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const unsigned char> whole(data, size);
    const auto programs = clavis::audio::MidiFilePrograms(whole);
    for (const auto& [channel, program] : programs)
        if (channel < 0 || channel > 15 || program < 0 || program > 127) std::abort();
    for (const auto& pair : clavis::audio::MidiFilePrograms(whole.first(size / 2)))
        if (!programs.count(pair)) std::abort();
    return 0;
}

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace clavis::audio {

// One channel message of a performance, at `seconds` from the recording's start.
struct MidiFileEvent {
    double seconds = 0.0;
    uint8_t status = 0;  // 0x80 note off, 0x90 note on, 0xE0 pitch wheel (channel in the low bits)
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// Writes a Standard MIDI File of type 0: one track, 960 ticks a quarter note at
// 120 beats a minute (one tick is 1/1920 s, so a time is kept to 0.26 ms), the
// events in time order, closed by an end-of-track. The file is written to `path`
// as a whole (the caller creates it beforehand if it must not overwrite anything).
class MidiFileWriter {
public:
    static constexpr int kTicksPerQuarter = 960;
    static constexpr int kMicrosPerQuarter = 500000;

    static std::vector<uint8_t> Encode(std::vector<MidiFileEvent> events, const std::string& trackName = "Clavis");
    static Status Write(const std::string& path, std::vector<MidiFileEvent> events);
};

}  // namespace clavis::audio

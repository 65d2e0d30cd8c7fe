#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/recording/RecordingFile.h"
#include "engine/core/Result.h"

namespace clavis::audio {

// One channel message of a performance, at `seconds` from the recording's start.
struct MidiFileEvent {
    double seconds = 0.0;
    uint8_t status = 0;  // 0x80 note off, 0x90 note on, 0xE0 pitch wheel (channel in the low bits)
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// Writes a Standard MIDI File of type 0 as the performance goes: one track, 960
// ticks a quarter note at 120 beats a minute (one tick is 1/1920 s, so a time is
// kept to 0.26 ms), the events in the order they come (an event stamped before the
// one written last goes at the same tick), closed by an end-of-track.
//
// The file is a complete one after every Append, also when the program is killed
// in the middle of one: see Append for the order of the writes. A failed write
// leaves the file as it was after the last Append that succeeded.
//
// Thread rule: one thread at a time (the recording's writer thread).
class MidiFileWriter {
public:
    static constexpr int kTicksPerQuarter = 960;
    static constexpr int kMicrosPerQuarter = 500000;

    // Writes the header, the track's name and tempo and the end-of-track.
    Status Begin(std::unique_ptr<RecordingFile> file, const std::string& trackName = "Clavis");
    Status Append(const std::vector<MidiFileEvent>& events);
    // Nothing more to do for the file itself (it is complete already); lets it go.
    void Finish() { file_.reset(); }

    bool IsOpen() const { return file_ != nullptr; }
    size_t EventsWritten() const { return eventsWritten_; }
    const std::string& Name() const;

    // A whole file at once into a new file at `path` (the events sorted by time first).
    static Status Write(const std::string& path, std::vector<MidiFileEvent> events);

private:
    Status SetTrackLength(uint64_t length);

    std::unique_ptr<RecordingFile> file_;
    uint64_t endOfTrack_ = 0;  // where the end-of-track event starts
    uint64_t lastTick_ = 0;
    size_t eventsWritten_ = 0;
};

}  // namespace clavis::audio

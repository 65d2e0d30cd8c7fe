#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace clavis::midi {

// One note of a Standard MIDI File: from its note-on to its note-off, in seconds
// from the start of the file (the tempo map applied).
struct FileNote {
    double start = 0;
    double duration = 0;
    int note = 0;      // 0..127
    int velocity = 0;  // 1..127
    int channel = 0;   // 0..15
    int track = 0;     // the track chunk it was read from, 0 first
};

// What a player needs of a Standard MIDI File (type 0 or 1): its notes, sorted by
// start (then note), where its bars begin, and the track names.
struct FileContent {
    int format = 0;
    int trackCount = 0;
    std::vector<FileNote> notes;
    // Start of every bar in seconds, from the time signatures (4/4 when none),
    // up to the end of the last note.
    std::vector<double> barStarts;
    std::vector<int> barBeats;  // beats in each bar (the time signature's numerator)
    std::vector<std::string> trackNames;  // one per track chunk ("" when unnamed)
    double length = 0;  // end of the last note, seconds
};

// Files bigger than this, or with more notes, are refused as not a piece to play.
constexpr size_t kMaxMidiFileBytes = 4u << 20;
constexpr size_t kMaxMidiFileNotes = 100000;

// A Standard MIDI File's header chunk.
struct FileHeader {
    int format = 0;      // 0, 1 or 2
    int trackCount = 0;  // as the header says
    uint16_t division = 0;  // ticks a quarter note, or (top bit set) SMPTE frames and ticks a frame
    size_t tracksAt = 0;    // where the chunks after the header begin
};

// One event as a track has it. `status` is the channel message's status byte (running
// status written out), 0xFF for a meta event (of `metaType`) or 0xF0/0xF7 for
// system exclusive; `data` is the message's data bytes, or the meta or system
// exclusive event's body (without its length). A track's end-of-track meta event
// (0x2F) is its last: what follows it in the chunk is not read.
struct FileEvent {
    int track = 0;     // the track chunk, 0 first
    uint64_t tick = 0;  // from the track's start
    unsigned status = 0;
    unsigned metaType = 0;
    std::span<const unsigned char> data;
};

// The one reader of Standard MIDI Files: the header, then every event of every track
// chunk in file order (chunks of other kinds are skipped), handed to `onEvent`, which
// returns false to stop there; the number of track chunks read. Running status, meta
// and system exclusive events are understood. A failure is a sentence naming `name`:
// empty, not a MIDI file, too large, of no known format, or damaged (saying where).
// What was handed over before damage was found stands.
Result<FileHeader> ReadFileHeader(std::span<const unsigned char> bytes, const std::string& name);
Result<int> ReadFileEvents(std::span<const unsigned char> bytes, const FileHeader& header, const std::string& name,
                           const std::function<bool(const FileEvent&)>& onEvent);

// Reads the bytes of a Standard MIDI File. A failure is a sentence naming `name`:
// empty, not a MIDI file, damaged (with where), of type 2, too large, or without
// notes. Running status, meta and system exclusive events are understood; a
// note-on of velocity 0 is a note-off; a note left sounding ends at its track's end.
Result<FileContent> ParseMidiFile(std::span<const unsigned char> bytes, const std::string& name);

// Reads and parses the file at `path` (a regular file of at most
// kMaxMidiFileBytes); messages name the file by its file name.
Result<FileContent> ReadMidiFileAt(const std::filesystem::path& path);

}  // namespace clavis::midi

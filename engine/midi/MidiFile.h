#pragma once
#include <cstddef>
#include <filesystem>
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

// Reads the bytes of a Standard MIDI File. A failure is a sentence naming `name`:
// empty, not a MIDI file, damaged (with where), of type 2, too large, or without
// notes. Running status, meta and system exclusive events are understood; a
// note-on of velocity 0 is a note-off; a note left sounding ends at its track's end.
Result<FileContent> ParseMidiFile(std::span<const unsigned char> bytes, const std::string& name);

// Reads and parses the file at `path` (a regular file of at most
// kMaxMidiFileBytes); messages name the file by its file name.
Result<FileContent> ReadMidiFileAt(const std::filesystem::path& path);

}  // namespace clavis::midi

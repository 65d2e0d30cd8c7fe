#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/midi/MidiFile.h"

namespace clavis::midi {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes Be(uint32_t value, int n) {
    Bytes out;
    for (int i = n - 1; i >= 0; --i) out.push_back((unsigned char)(value >> (8 * i)));
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Track(const Bytes& events) { return Cat({{'M', 'T', 'r', 'k'}, Be(uint32_t(events.size()), 4), events}); }
Bytes Header(int format, int tracks, int division) { return Cat({{'M', 'T', 'h', 'd'}, Be(6, 4), Be(format, 2), Be(tracks, 2), Be(division, 2)}); }
const Bytes kEnd = {0x00, 0xff, 0x2f, 0x00};

// A type 1 file at 480 ticks a quarter: a tempo track (120 bpm, then 60 bpm from
// tick 480; 3/4 time) and a track of notes in running status, one ended by a note-on
// of velocity 0 and one never ended.
Bytes TwoTrackFile() {
    Bytes tempo = Cat({{0x00, 0xff, 0x58, 0x04, 3, 2, 24, 8}, {0x00, 0xff, 0x51, 0x03}, Be(500000, 3),
                       {0x83, 0x60, 0xff, 0x51, 0x03}, Be(1000000, 3), kEnd});  // 60 bpm from tick 480
    Bytes notes = Cat({{0x00, 0x90, 60, 100},     // C4 at 0
                       {0x83, 0x60, 60, 0},       // released by velocity 0 after 480 ticks
                       {0x00, 64, 90},            // E4 at 480 (running status)
                       {0x8e, 0x20, 0x80, 64, 0}, // off at 480 + 1824
                       {0x00, 0x91, 67, 80},      // G4 on channel 2, never released
                       {0x81, 0x70, 0xff, 0x2f, 0x00}});
    return Cat({Header(1, 2, 480), Track(tempo), Track(notes)});
}

// The events as the file has them, running status written out; an end-of-track is
// a track's last event; a chunk of another kind is skipped; returning false stops.
TEST(MidiFile, HandsOverEveryEventOfEveryTrackInFileOrder) {
    const Bytes file = Cat({Header(1, 2, 96), Track(Cat({{0x00, 0xf0, 0x02, 0x7e, 0xf7}, {0x00, 0xc3, 40}, kEnd, {0x00, 0x90, 1, 1}})),
                            Cat({{'X', 'x', 'x', 'x'}, Be(2, 4), {1, 2}}), Track(Cat({{0x10, 0x93, 60, 100}, {0x08, 60, 0}, kEnd}))});
    Result<FileHeader> header = ReadFileHeader(file, "f.mid");
    ASSERT_TRUE(header.Ok()) << header.Message();
    EXPECT_EQ(header->format, 1);
    EXPECT_EQ(header->division, 96);
    struct Seen {
        int track;
        uint64_t tick;
        unsigned status, metaType;
        Bytes data;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    Result<int> tracks = ReadFileEvents(file, *header, "f.mid", [&](const FileEvent& e) {
        seen.push_back({e.track, e.tick, e.status, e.metaType, Bytes(e.data.begin(), e.data.end())});
        return true;
    });
    ASSERT_TRUE(tracks.Ok()) << tracks.Message();
    EXPECT_EQ(*tracks, 2);
    const std::vector<Seen> expected = {{0, 0, 0xf0, 0, {0x7e, 0xf7}}, {0, 0, 0xc3, 0, {40}},      {0, 0, 0xff, 0x2f, {}},
                                        {1, 16, 0x93, 0, {60, 100}},   {1, 24, 0x93, 0, {60, 0}}, {1, 24, 0xff, 0x2f, {}}};
    EXPECT_TRUE(seen == expected) << seen.size() << " events";

    int handed = 0;
    EXPECT_TRUE(ReadFileEvents(file, *header, "f.mid", [&](const FileEvent&) { return ++handed < 2; }).Ok());
    EXPECT_EQ(handed, 2) << "stopped where asked";
}

TEST(MidiFile, ReadsNotesThroughTheTempoMapAndTheTimeSignature) {
    Result<FileContent> read = ParseMidiFile(TwoTrackFile(), "two.mid");
    ASSERT_TRUE(read.Ok()) << read.Message();
    const FileContent& content = *read;
    EXPECT_EQ(content.format, 1);
    EXPECT_EQ(content.trackCount, 2);
    ASSERT_EQ(content.notes.size(), 3u);
    // 480 ticks at 120 bpm are 0.5 s; the tempo halves at tick 480.
    EXPECT_EQ(content.notes[0].note, 60);
    EXPECT_DOUBLE_EQ(content.notes[0].start, 0);
    EXPECT_DOUBLE_EQ(content.notes[0].duration, 0.5);
    EXPECT_EQ(content.notes[1].note, 64);
    EXPECT_EQ(content.notes[1].velocity, 90);
    EXPECT_DOUBLE_EQ(content.notes[1].start, 0.5);
    EXPECT_DOUBLE_EQ(content.notes[1].duration, 1824.0 / 480);
    EXPECT_EQ(content.notes[2].channel, 1);
    EXPECT_EQ(content.notes[2].track, 1);
    // The note never released ends with its track (240 ticks later, at 60 bpm).
    EXPECT_NEAR(content.notes[2].duration, 0.5, 1e-9);
    // Bars of three beats: 0, 1440 ticks (0.5 s + 960 ticks at 60 bpm = 2.5 s), ...
    ASSERT_GE(content.barStarts.size(), 2u);
    EXPECT_DOUBLE_EQ(content.barStarts[0], 0);
    EXPECT_DOUBLE_EQ(content.barStarts[1], 2.5);
    EXPECT_EQ(content.barBeats[0], 3);
}

TEST(MidiFile, RefusesWhatIsNoPieceWithASentenceNamingTheFile) {
    Bytes note = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0};
    Bytes good = Cat({Header(0, 1, 480), Track(Cat({note, kEnd}))});
    Bytes cut = good;
    cut.resize(cut.size() - 6);
    Bytes huge(kMaxMidiFileBytes + 1, 0);
    std::copy(good.begin(), good.end(), huge.begin());
    struct Case {
        const char* what;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"empty", {}, "is empty"},
        {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}, "is not a MIDI file"},
        {"a WAV file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "is not a MIDI file"},
        {"cut short in its track", cut, "is damaged"},
        {"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "is damaged"},
        {"data before any status", Cat({Header(0, 1, 480), Track(Cat({{0x00, 60, 100}, kEnd}))}), "is damaged"},
        {"a variable-length time of five bytes", Cat({Header(0, 1, 480), Track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})}), "is damaged"},
        {"type 2", Cat({Header(2, 1, 480), Track(Cat({note, kEnd}))}), "type 2"},
        {"only a tempo", Cat({Header(0, 1, 480), Track(Cat({{0x00, 0xff, 0x51, 0x03, 7, 0xa1, 0x20}, kEnd}))}), "has no notes"},
        {"no tracks", Header(1, 0, 480), "is damaged"},
        {"too large", huge, "too large"},
    };
    for (const Case& c : cases) {
        Result<FileContent> read = ParseMidiFile(c.bytes, "song.mid");
        ASSERT_FALSE(read.Ok()) << c.what;
        EXPECT_NE(read.Message().find("song.mid"), std::string::npos) << c.what << ": " << read.Message();
        EXPECT_NE(read.Message().find(c.says), std::string::npos) << c.what << ": " << read.Message();
    }
    EXPECT_TRUE(ParseMidiFile(good, "song.mid").Ok());
}

TEST(MidiFile, ReadsOnlyRegularFilesAndNamesAMissingOne) {
    auto dir = std::filesystem::temp_directory_path() / ("clavis-midifile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A named pipe with no writer would block a plain open: it is refused at once.
    ASSERT_EQ(::mkfifo((dir / "pipe.mid").c_str(), 0600), 0);
    Result<FileContent> pipe = ReadMidiFileAt(dir / "pipe.mid");
    EXPECT_FALSE(pipe.Ok());
    EXPECT_NE(pipe.Message().find("pipe.mid"), std::string::npos) << pipe.Message();
    Result<FileContent> missing = ReadMidiFileAt(dir / "gone.mid");
    EXPECT_NE(missing.Message().find("Cannot open gone.mid"), std::string::npos) << missing.Message();
    {
        Bytes bytes = TwoTrackFile();
        std::ofstream(dir / "two.mid", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    EXPECT_TRUE(ReadMidiFileAt(dir / "two.mid").Ok());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace clavis::midi

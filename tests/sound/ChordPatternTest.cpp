/*
 * Checks how single notes and whole MIDI loops are moved from the chords they were written over
 * onto another chord. MapNote is tested alone against a table; MapLoopToChord is then run on each
 * loop of the clip set, and last on bytes cut short or altered. Written and mapped bytes go
 * through the same SMF reader, so their event lists can be compared entry by entry. The expected
 * counts depend on the clip set in the assets directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/files/MidiFilePrograms.h"
#include "sound/chords/ChordPattern.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/SmfReader.h"

namespace clavis::test {
namespace {

const Chord C{0, ChordKind::Major}, Am{9, ChordKind::Minor}, F{5, ChordKind::Major}, G{7, ChordKind::Major};

TEST(ChordPattern, ANoteKeepsItsPlaceInTheChord) {
    struct Case {
        int note;
        Chord from, to;
        int expected;
        const char* what;
    };
    // The table pins down which way the shift goes: C to G is seven semitones and goes up (62 to
    // 69), but C to Ab is eight and becomes four down (60 to 56). The degree is then fitted to the
    // new kind: 64 over C goes down three to 61 for Am, then to the minor third, 60.
    const std::vector<Case> cases = {
        {60, C, *ParseChord("Am"), 57, "root: the root a third down"},
        {64, C, *ParseChord("Am"), 60, "third: to the minor third"},
        {67, C, *ParseChord("Am"), 64, "fifth"},
        {64, C, *ParseChord("Cm"), 63, "major third to minor"},
        {67, C, *ParseChord("Cdim"), 66, "fifth to the flat fifth"},
        {67, C, *ParseChord("Caug"), 68, "fifth to the sharp fifth"},
        {64, C, *ParseChord("Csus4"), 65, "third to the fourth"},
        {62, C, *ParseChord("G"), 69, "the second degree, a fifth up"},
        {60, C, *ParseChord("F#"), 66, "the root a tritone up"},
        {60, C, *ParseChord("Ab"), 56, "a minor sixth up is a major third down"},
        {57, Am, *ParseChord("C"), 60, "from a minor chord: its root"},
        {60, Am, *ParseChord("C"), 64, "its third to the major third"},
        {65, F, *ParseChord("G7"), 67, "root to root"},
        {71, G, *ParseChord("G7"), 71, "the same chord's own third"},
        {61, C, *ParseChord("D"), 63, "a note between degrees goes with its degree"},
    };
    for (const Case& c : cases) EXPECT_EQ(MapNote(c.note, c.from, c.to), c.expected) << c.what;
    EXPECT_FALSE(ParseChord("H7").has_value());
    EXPECT_EQ(ParseChord("Bbmaj7")->Name(), "Bbmaj7");
}

std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) { return audio::ReadMidiFile(path.string()); }

std::vector<SmfEvent> Events(const std::vector<unsigned char>& smf, const TempDir& dir) {
    const auto file = dir / "mapped.mid";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadSmf opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(smf.data()), std::streamsize(smf.size()));
    std::string error;
    auto events = ReadSmf(file.string(), &error);
    EXPECT_TRUE(error.empty()) << error;
    return events;
}

// The mask drops the channel and the bit that tells 0x80 from 0x90, so note-off and note-on both
// match; a control change, 0xB0, gives 0xA0 and does not.
bool IsNote(const SmfEvent& e) { return e.message.size() == 3 && (e.message[0] & 0xE0) == 0x80; }

// Every loop of the clip set, mapped onto chords of each kind: every event keeps
// its time, the drums stay as they are, and most notes (a bass line's passing
// notes aside) are the chord's own; a four-note chord's added tone is played.
TEST(ChordPattern, EveryLoopMapsOntoEveryKindOfChord) {
    TempDir dir;
    const std::filesystem::path assets = CLAVIS_DEFAULT_ASSETS_DIR;
    nlohmann::json set = nlohmann::json::parse(ReadFile(assets / "clipsets" / "loops.json"));
    const std::vector<Chord> barChords = {C, Am, F, G};
    int loops = 0;
    std::map<std::string, int> withAdded;  // loops that play a four-note chord's added tone
    for (const auto& clip : set["clips"]) {
        const auto written = ReadBytes(assets / clip["midi"].get<std::string>());
        const auto bass = clip.contains("bass") ? ReadBytes(assets / clip["bass"].get<std::string>()) : std::vector<unsigned char>();
        const int beatsPerBar = std::stoi(clip["beatsPerBar"].get<std::string>());
        const auto before = Events(written, dir);
        for (const char* name : {"D", "Ebm", "A7", "Fmaj7", "Bm7", "C#dim", "Abaug", "Gsus4", "E6"}) {
            const Chord to = *ParseChord(name);
            const std::string what = clip["name"].get<std::string>() + " over " + name;
            const auto mapped = MapLoopToChord(written, bass, barChords, beatsPerBar, to);
            ASSERT_FALSE(mapped.empty()) << what;
            const auto after = Events(mapped, dir);
            int tracks = 0;
            // With written tracks 0 to 2 this gives 3, and a mapped event on track 3 or above is
            // then taken as the joined bass line.
            for (const auto& e : before) tracks = std::max(tracks, e.track + 1);
            std::vector<SmfEvent> own;  // the loop's own events, without the bass line joined to it
            for (const auto& e : after)
                if (e.track < tracks) own.push_back(e);
            ASSERT_EQ(own.size(), before.size()) << what;
            int tones = 0, notes = 0, added = 0;
            for (size_t i = 0; i < own.size(); ++i) {
                EXPECT_DOUBLE_EQ(own[i].seconds, before[i].seconds) << what;
                // Channel 9, counted from zero, is General MIDI's percussion channel, where the
                // note number picks the drum. For other notes only the time is compared, as their
                // pitch may change.
                if (!IsNote(own[i]) || (own[i].message[0] & 0x0F) == 9) {
                    EXPECT_EQ(own[i].message, before[i].message) << what << ": not a note, or a drum";
                    continue;
                }
            }
            for (const auto& e : after) {
                // A note-on with velocity 0 is a note-off in MIDI, so it is no struck note. The
                // joined bass line is counted here too.
                if (!IsNote(e) || (e.message[0] & 0x0F) == 9 || (e.message[0] & 0xF0) != 0x90 || e.message[2] == 0) continue;
                // C++ keeps the sign of a remainder, so 12 is added for a note number below the
                // root: note 2 over A (root 9) gives -7, then 5.
                const int interval = ((e.message[1] - to.root) % 12 + 12) % 12;
                const auto chordTones = to.Intervals();
                ++notes;
                if (std::find(chordTones.begin(), chordTones.end(), interval) != chordTones.end()) ++tones;
                if (chordTones.size() == 4 && interval == chordTones[3]) ++added;
            }
            if (notes == 0) continue;  // a drum loop without a bass line
            EXPECT_GE(double(tones) / notes, 0.5) << what << ": " << tones << " of " << notes << " notes on the chord";
            if (added > 0) ++withAdded[name];
        }
        ++loops;
    }
    EXPECT_EQ(loops, 24);
    // Every loop that strikes its chords plays the added tone: not the three whose
    // parts only pick or arpeggiate them (piano ballad, string ballad, folk guitar).
    for (const char* name : {"A7", "Fmaj7", "Bm7", "E6"}) EXPECT_GE(withAdded[name], 9) << name;
}

TEST(ChordPattern, DamagedFilesGiveNothing) {
    const std::vector<unsigned char> good = audio::ReadMidiFile(std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/loops/chord1_softrock.mid");
    ASSERT_GT(good.size(), 40u);
    const std::vector<Chord> bars = {C};
    // The cuts leave nothing, part of the 14-byte header chunk, the header with the eight bytes
    // that open the first track, and a file without its last three bytes.
    for (size_t cut : {size_t(0), size_t(10), size_t(22), good.size() - 3}) {
        std::vector<unsigned char> shorter(good.begin(), good.begin() + long(cut));
        EXPECT_TRUE(MapLoopToChord(shorter, {}, bars, 4, G).empty()) << "cut at " << cut;
    }
    std::vector<unsigned char> smpte = good;
    // Byte 12 is the high byte of the header's time division; its top bit selects frames per
    // second instead of ticks per quarter note.
    smpte[12] = 0xE7;  // SMPTE time
    EXPECT_TRUE(MapLoopToChord(smpte, {}, bars, 4, G).empty());
    EXPECT_TRUE(MapLoopToChord(good, {}, {}, 4, G).empty());
    // The control: the whole file maps with the same arguments, so the empty results above come
    // from what was changed.
    EXPECT_FALSE(MapLoopToChord(good, {}, bars, 4, G).empty());
}

}  // namespace
}  // namespace clavis::test

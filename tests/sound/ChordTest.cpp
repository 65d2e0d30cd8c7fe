#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sound/chords/Chord.h"

namespace clavis::test {
namespace {

// C2 = 36 .. B2 = 47: the lowest octave of the screen's keys.
constexpr int C2 = 36, Db2 = 37, D2 = 38, Eb2 = 39, E2 = 40, F2 = 41, Gb2 = 42, G2 = 43, Ab2 = 44, A2 = 45, Bb2 = 46, B2 = 47;
constexpr int C3 = 48, E3 = 52, G3 = 55;

std::string Read(std::vector<int> notes) {
    std::optional<Chord> chord = ReadChord(notes);
    return chord ? chord->Name() : "no chord";
}

TEST(ChordReader, ReadsEveryKindInAnyInversionAndVoicing) {
    const std::vector<std::pair<std::vector<int>, std::string>> cases = {
        {{C2, E2, G2}, "C"},
        {{E2, G2, C3}, "C"},                  // first inversion
        {{G2, C3, E3}, "C"},                  // second inversion
        {{C2, G2, E3, C3, G3}, "C"},          // spread and doubled
        {{A2, C3, E3}, "Am"},
        {{G2, B2, D2 + 12, F2 + 12}, "G7"},
        {{B2, D2 + 12, F2 + 12}, "Bdim"},
        {{C2, F2, G2}, "Csus4"},
        {{C2, E2, G2, B2}, "Cmaj7"},
        {{D2, F2, A2, C3}, "Dm7"},
        {{C2, E2, Ab2}, "Caug"},
        {{E2, Ab2, C3}, "Eaug"},              // the same notes: the lowest key is the root
        {{F2, A2, C3, D2 + 12}, "F6"},
        {{Eb2, Gb2, Bb2}, "Ebm"},
        {{Gb2, Bb2, Db2 + 12}, "F#"},
    };
    for (const auto& [notes, name] : cases) {
        std::string shown;
        for (int note : notes) shown += std::to_string(note) + " ";
        EXPECT_EQ(Read(notes), name) << "held " << shown;
    }
}

TEST(ChordReader, NotesThatReadTwoWaysTakeTheLowestKeyAsRoot) {
    EXPECT_EQ(Read({C2, E2, G2, A2}), "C6");
    EXPECT_EQ(Read({A2, C3, E3, G3}), "Am7");
    // Neither root lowest: the first kind in the table (minor seventh before sixth).
    EXPECT_EQ(Read({E2, G2, A2, C3}), "Am7");
}

TEST(ChordReader, SingleFingerRules) {
    const std::vector<std::pair<std::vector<int>, std::string>> cases = {
        {{C2}, "C"},
        {{Bb2}, "Bb"},
        {{C2, C3}, "C"},          // one note in two octaves
        {{Bb2, C3}, "Cm"},        // a black key below the root: minor
        {{B2, C3}, "C7"},         // a white key below: seventh
        {{Ab2, A2}, "Am"},
        {{G2, A2}, "A7"},
        {{E2, A2}, "A7"},         // any key below, not only the next one
        {{C2, C3, Bb2}, "Cm"},    // the root doubled below
    };
    for (const auto& [notes, name] : cases) EXPECT_EQ(Read(notes), name) << "first held " << notes.front();
}

TEST(ChordReader, WhatIsNoChordChangesNothing) {
    EXPECT_EQ(Read({}), "no chord");
    EXPECT_EQ(Read({C2, Db2, D2}), "no chord");             // a cluster
    EXPECT_EQ(Read({C2, Db2, D2, Eb2, E2}), "no chord");
    EXPECT_EQ(Read({C2, E2, G2, Bb2, D2 + 12}), "no chord");  // a ninth is not in the table
    EXPECT_EQ(Read({C2, E2, Gb2}), "no chord");
    EXPECT_EQ(Read({B2, D2 + 12, F2 + 12, A2 + 12}), "no chord");  // half-diminished
}

}  // namespace
}  // namespace clavis::test

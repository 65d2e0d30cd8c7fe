#pragma once
#include <array>
#include <optional>
#include <span>
#include <string>

namespace clavis {

// The kinds of chord the accompaniment follows, and the notes of each above its root
// (semitones). The order is the order of preference when one set of notes reads as
// two chords and the lowest key names neither root.
enum class ChordKind { Major, Minor, Seventh, MajorSeventh, MinorSeventh, Diminished, Augmented, SuspendedFourth, Sixth };

struct Chord {
    int root = 0;  // pitch class, 0 = C .. 11 = B
    ChordKind kind = ChordKind::Major;

    // "C", "Am", "G7", "Cmaj7", "Dm7", "Bdim", "Caug", "Csus4", "F6"; black keys by
    // their usual names in chord charts (C#, Eb, F#, Ab, Bb).
    std::string Name() const;
    // The chord's pitch classes above its root, 3 or 4 of them, root first.
    std::span<const int> Intervals() const;

    bool operator==(const Chord&) const = default;
};

// Reads held keys (MIDI note numbers, in any order) as a chord, the way arranger
// keyboards do:
//  - one key, or one note in several octaves: the major chord of that note;
//  - two different notes: the upper key is the root; with a black key below it the
//    chord is minor, with a white key below it a seventh (A + the G# below: Am;
//    C + the B below: C7);
//  - three or more: a chord of the table in any inversion and voicing (octaves and
//    doubled notes count once). Notes that read as two chords (C E G A: C6 or Am7)
//    take the one whose root is the lowest key, else the first kind in ChordKind.
// Anything else (a cluster, a chord of the table with a foreign note) is no chord:
// the caller keeps the one it had.
std::optional<Chord> ReadChord(std::span<const int> heldNotes);

}  // namespace clavis

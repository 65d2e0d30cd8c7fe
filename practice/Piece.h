#pragma once
#include <string>
#include <vector>

#include "engine/midi/MidiFile.h"

namespace clavis::practice {

// Which hand a note of a piece belongs to; Other parts (a third track, drums) always
// play themselves.
enum class Hand { Right = 0, Left = 1, Other = 2 };

struct PieceNote {
    double start = 0;     // seconds at the piece's own tempo
    double duration = 0;
    int note = 0;         // after the piece was moved by whole octaves to fit the keys
    int velocity = 100;
    Hand hand = Hand::Right;
    // Outside the keys even after moving: shown as an arrow at the keyboard's edge,
    // played by nobody.
    bool outside = false;
};

// A piece to play along with: its notes moved to the keys, the hands told apart,
// and its bars.
struct Piece {
    std::string name;
    std::vector<PieceNote> notes;  // sorted by start
    std::vector<double> barStarts;
    std::vector<int> barBeats;  // beats in each bar
    double length = 0;
    int shift = 0;  // semitones added to every note (a whole number of octaves)
};

// The whole octaves to add to every note so that as many as possible lie within
// lowest..highest; of equally good shifts the smallest move wins (up before down).
int FitOctaves(const std::vector<int>& notes, int lowest, int highest);

// The piece of a file's notes for the keys lowest..highest. Hands: with two or more
// tracks (or, in one track, channels) holding notes, the one of highest average pitch
// is the right hand and the one of lowest the left; any others play themselves. A
// single part is split at middle C (60): below it is the left hand.
Piece MakePiece(const midi::FileContent& content, std::string name, int lowest, int highest);

}  // namespace clavis::practice

/*
 * Names chords and recognises them from held keys, both through one table of intervals. Held notes
 * and candidate chords become 12-bit sets of pitch classes, so octaves, doublings and order drop
 * out and a match is one comparison. One or two distinct notes are settled by rule before the
 * table is searched.
 */
#include "sound/chords/Chord.h"

#include <algorithm>
#include <vector>

namespace clavis {

namespace {

struct KindInfo {
    ChordKind kind;
    const char* suffix;
    std::array<int, 4> intervals;
    int count;
};

// InfoOf indexes this by the enum's value, so the rows must stand in ChordKind's order. The last 0
// of a three-note chord is filler that count keeps out of use.
constexpr std::array<KindInfo, 9> kKinds = {{
    {ChordKind::Major, "", {0, 4, 7, 0}, 3},
    {ChordKind::Minor, "m", {0, 3, 7, 0}, 3},
    {ChordKind::Seventh, "7", {0, 4, 7, 10}, 4},
    {ChordKind::MajorSeventh, "maj7", {0, 4, 7, 11}, 4},
    {ChordKind::MinorSeventh, "m7", {0, 3, 7, 10}, 4},
    {ChordKind::Diminished, "dim", {0, 3, 6, 0}, 3},
    {ChordKind::Augmented, "aug", {0, 4, 8, 0}, 3},
    {ChordKind::SuspendedFourth, "sus4", {0, 5, 7, 0}, 3},
    {ChordKind::Sixth, "6", {0, 4, 7, 9}, 4},
}};

constexpr std::array<const char*, 12> kNoteNames = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

const KindInfo& InfoOf(ChordKind kind) { return kKinds[static_cast<size_t>(kind)]; }

// The remainder keeps the sign in C++: -1 % 12 is -1, and the added 12 turns it into 11.
int PitchClass(int note) { return ((note % 12) + 12) % 12; }

bool IsBlack(int note) {
    switch (PitchClass(note)) {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

// The set of pitch classes as 12 bits, bit 0 = C.
unsigned Mask(std::span<const int> notes) {
    unsigned mask = 0;
    for (int note : notes) mask |= 1u << PitchClass(note);
    return mask;
}

unsigned ChordMask(int root, const KindInfo& info) {
    unsigned mask = 0;
    for (int i = 0; i < info.count; ++i) mask |= 1u << PitchClass(root + info.intervals[static_cast<size_t>(i)]);
    return mask;
}

}  // namespace

std::string Chord::Name() const { return std::string(kNoteNames[static_cast<size_t>(PitchClass(root))]) + InfoOf(kind).suffix; }

// The span points into the static table, so it stays valid after the Chord is gone.
std::span<const int> Chord::Intervals() const {
    const KindInfo& info = InfoOf(kind);
    return {info.intervals.data(), static_cast<size_t>(info.count)};
}

std::optional<Chord> ReadChord(std::span<const int> heldNotes) {
    if (heldNotes.empty()) return std::nullopt;
    const unsigned mask = Mask(heldNotes);
    const int lowest = *std::min_element(heldNotes.begin(), heldNotes.end());
    const int highest = *std::max_element(heldNotes.begin(), heldNotes.end());
    const int distinct = __builtin_popcount(mask);
    if (distinct == 1) return Chord{PitchClass(lowest), ChordKind::Major};
    if (distinct == 2) {
        // The single-finger rules: the upper key is the root, the key below says which chord.
        int below = lowest;
        // Finds the highest key of the other note. With 48, 52 and 60 held, 48 shares the top
        // key's pitch class and 52 is white: C7.
        for (int note : heldNotes)
            if (PitchClass(note) != PitchClass(highest)) below = std::max(below, note);
        return Chord{PitchClass(highest), IsBlack(below) ? ChordKind::Minor : ChordKind::Seventh};
    }
    std::optional<Chord> found;
    for (const KindInfo& info : kKinds) {
        for (int root = 0; root < 12; ++root) {
            if (ChordMask(root, info) != mask) continue;
            // With C E G A and C lowest, Am7 is stored first, then C6 is returned here; with E
            // lowest, Am7 stands.
            if (root == PitchClass(lowest)) return Chord{root, info.kind};
            if (!found) found = Chord{root, info.kind};
        }
    }
    return found;
}

}  // namespace clavis

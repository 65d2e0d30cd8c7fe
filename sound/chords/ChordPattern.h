#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "sound/chords/Chord.h"

namespace clavis {

// "C", "Am", "G7", "Bbmaj7", ... as Chord::Name writes them; none for anything else.
std::optional<Chord> ParseChord(std::string_view name);

// A note of a loop written over one chord, played over another. The note keeps its
// place in the chord's scale: the root, third, fifth and seventh go to the other
// chord's (a major third to a minor one's, the fifth of a diminished chord to its
// flat fifth, the third of a suspended chord to its fourth), other notes to the
// same degree of the other chord's scale, a note between two degrees with it;
// the root moves by the smaller step (up to a fifth up or a fourth down).
int MapNote(int note, const Chord& from, const Chord& to);

// A loop's MIDI file (a Standard MIDI File, format 0 or 1), played over `to`
// instead of the chords it was written over (`barChords`, one a bar of
// `beatsPerBar` quarter notes, over and over). The drum channel (10) and the
// notes' times stay as they are. For a chord of four notes, a root doubled above
// the lowest note of a chord struck (three or more notes at once on a channel)
// becomes the added note (the seventh or the sixth) below it, or else its highest
// fifth becomes the added note above it. `extra` (another such file,
// of the same resolution: a drum loop's bass line) joins it, mapped the same way.
// Empty when a file cannot be read.
std::vector<unsigned char> MapLoopToChord(std::span<const unsigned char> smf, std::span<const unsigned char> extra,
                                          const std::vector<Chord>& barChords, int beatsPerBar, const Chord& to);

}  // namespace clavis

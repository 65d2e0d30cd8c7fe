/*
 * Turns the notes read from a MIDI file into a piece for a given range of keys. MakePiece groups
 * the notes into parts and picks the hands by average pitch, then gets one shift for the whole
 * piece from FitOctaves and copies each note with its shift and hand. Notes keep the order of the
 * file content, on which the sorted-by-start rule of Piece rests.
 */
#include "practice/Piece.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace clavis::practice {

int FitOctaves(const std::vector<int>& notes, int lowest, int highest) {
    int best = 0;
    // Starting at -1 lets the unshifted count win the first round even when it is 0, so an empty
    // list gives shift 0.
    long bestInside = -1;
    // Shifts in order of preference: 0, +12, -12, +24, -24, ...
    for (int step = 0; step <= 10; ++step) {
        for (int sign : {1, -1}) {
            if (step == 0 && sign < 0) continue;
            int shift = sign * step * 12;
            long inside = std::count_if(notes.begin(), notes.end(), [&](int n) { return n + shift >= lowest && n + shift <= highest; });
            // Only a strictly larger count replaces the best, so the order of trial settles ties.
            // With keys 60 to 72 and notes 50 and 55, shift 0 has none inside, +12 gives 62 and
            // 67, both inside, and no later shift can beat it.
            if (inside > bestInside) {
                bestInside = inside;
                best = shift;
            }
        }
    }
    return best;
}

Piece MakePiece(const midi::FileContent& content, std::string name, int lowest, int highest) {
    Piece piece;
    piece.name = std::move(name);
    piece.barStarts = content.barStarts;
    piece.barBeats = content.barBeats;
    piece.length = content.length;

    // Parts: by track, or by channel within a single track.
    std::map<int, int> tracks, channels;
    for (const midi::FileNote& n : content.notes) {
        ++tracks[n.track];
        ++channels[n.channel];
    }
    const bool byTrack = tracks.size() > 1;
    auto partOf = [&](const midi::FileNote& n) { return byTrack ? n.track : n.channel; };
    std::map<int, double> pitchSum;
    std::map<int, int> count;
    for (const midi::FileNote& n : content.notes) {
        pitchSum[partOf(n)] += n.note;
        ++count[partOf(n)];
    }
    int right = -1, left = -1;
    double high = -1, low = 1e9;
    for (const auto& [part, sum] : pitchSum) {
        double mean = sum / count[part];
        if (mean > high) high = mean, right = part;
        if (mean < low) low = mean, left = part;
    }
    const bool split = count.size() == 1;

    std::vector<int> pitches;
    pitches.reserve(content.notes.size());
    for (const midi::FileNote& n : content.notes) pitches.push_back(n.note);
    piece.shift = FitOctaves(pitches, lowest, highest);
    for (const midi::FileNote& n : content.notes) {
        PieceNote p;
        p.start = n.start;
        p.duration = n.duration;
        p.velocity = n.velocity;
        p.note = n.note + piece.shift;
        // The split looks at the pitch in the file, not the shifted one: with a shift of +12, note
        // 55 sounds as 67 and still belongs to the left hand.
        if (split)
            p.hand = n.note < 60 ? Hand::Left : Hand::Right;
        else
            p.hand = partOf(n) == right ? Hand::Right : (partOf(n) == left ? Hand::Left : Hand::Other);
        p.outside = p.note < lowest || p.note > highest;
        piece.notes.push_back(p);
    }
    return piece;
}

}  // namespace clavis::practice

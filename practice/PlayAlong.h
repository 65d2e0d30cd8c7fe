#pragma once
#include <map>
#include <set>
#include <vector>

#include "practice/Piece.h"

namespace clavis::practice {

// Listen: the piece plays itself. Wait: it stops at each note or chord of the hands
// the player plays until those keys are down. Play: it runs at its tempo and marks
// each of the player's notes hit, early, late or missed.
enum class Mode { Listen = 0, Wait = 1, Play = 2 };
// The hands the player plays; the rest plays itself.
enum class Hands { Right = 0, Left = 1, Both = 2 };

enum class MarkKind { Right, Hit, Early, Late, Missed, Wrong };
struct Mark {
    MarkKind kind = MarkKind::Right;
    int note = 0;
    double errorMs = 0;  // Play mode: press time minus note time, in real milliseconds (negative: early)
};

// A key the piece presses or releases by itself.
struct KeyAction {
    int note = 0;
    int velocity = 0;
    bool down = false;
};

struct Score {
    int right = 0, wrong = 0, missed = 0;
    std::vector<double> errorsMs;  // Play mode: the size of each counted note's timing error
    // The median of errorsMs (0 when there is none).
    double MedianErrorMs() const;
};

// The play-along's clock and rules, free of the screen and the keys: it is told the
// real time that passes (Advance) and the keys the player presses and releases, and
// hands out the keys the piece plays by itself (TakeActions) and what it marked
// (TakeMarks). Positions are seconds of the piece at its own tempo; the tempo factor
// turns real seconds into piece seconds. Main thread only.
class PlayAlong {
public:
    // Piece notes of the player's hands that start this close together are one chord.
    static constexpr double kChordSpread = 0.03;
    // Wait: the keys of a chord pressed within this many real seconds of each other
    // count as down together, even if one came up before the last went down.
    static constexpr double kTogether = 0.05;
    // Wait: a key of the coming chord pressed at most this many piece seconds before
    // the chord reaches the keys counts for it; sooner, it is a wrong key.
    static constexpr double kWaitEarly = 0.4;
    // Play: a press within this many real seconds of its note is a hit; within
    // kPlayWindow early or late; further off, it is a wrong key (and the note missed).
    static constexpr double kOnTime = 0.05;
    static constexpr double kPlayWindow = 0.25;

    void Load(Piece piece);
    const Piece& GetPiece() const { return piece_; }
    bool HasPiece() const { return !piece_.notes.empty(); }

    void SetMode(Mode mode);
    Mode GetMode() const { return mode_; }
    void SetHands(Hands hands);
    Hands GetHands() const { return hands_; }
    // 0.25 .. 1.5 of the piece's tempo.
    void SetTempo(double factor);
    double Tempo() const { return tempo_; }
    // Repeats bars first..last (0-based, inclusive); an empty range (last < first)
    // plays the whole piece once.
    void SetLoopBars(int first, int last);
    // Repeats from..to piece seconds (to <= from: no repeat).
    void SetLoopRange(double from, double to);
    bool Looping() const { return loopTo_ > loopFrom_; }
    void SetCountIn(bool on) { countIn_ = on; }

    // From the start (the loop's start when one is set), after a bar of count-in when
    // it is on, and after `leadSeconds` real seconds of silence before that.
    void Start(double leadSeconds = 0);
    // Ends the run; the keys it holds are released (TakeActions).
    void Stop();
    bool Running() const { return running_; }
    bool Finished() const { return finished_; }
    bool Waiting() const { return waiting_; }
    double Position() const { return position_; }
    // 1, 2, ... during the count-in; 0 otherwise.
    int CountInBeat() const;
    // The count-in of the latest Start: its beats (0: none), one beat in real seconds
    // (the piece's beat at the tempo chosen), and the real seconds from Start to its
    // first beat (the lead given).
    int CountInBeats() const { return countInBeats_; }
    double CountInBeatSeconds() const { return countInBeat_ / tempo_; }
    double CountInLeadSeconds() const { return countInLead_; }

    void Advance(double realSeconds);
    // A key the player pressed `lateBy` real seconds after the last Advance.
    void Press(int note, double lateBy = 0);
    void Release(int note);

    std::vector<KeyAction> TakeActions();
    std::vector<Mark> TakeMarks();
    const Score& GetScore() const { return score_; }

    // Whether the player plays this note (the hands chosen; not in Listen mode).
    bool IsPlayers(const PieceNote& note) const;
    // Wait: the keys of the chord the piece waits for or comes to next.
    std::vector<int> NextChord() const;

private:
    struct Chord {
        double time;
        std::vector<int> notes;
    };
    void Rebuild();
    void Rewind(double position);
    void ReleaseAll();
    void PlayOwnNotes(double from, double to);
    void MarkMissed(double upTo);
    bool ChordDone() const;
    void CompleteChord();
    double StartPosition() const;

    Piece piece_;
    Mode mode_ = Mode::Listen;
    Hands hands_ = Hands::Both;
    double tempo_ = 1;
    double loopFrom_ = 0, loopTo_ = 0;
    bool countIn_ = false;

    bool running_ = false, finished_ = false, waiting_ = false;
    double position_ = 0;
    double clock_ = 0;  // real seconds since Start
    double countInFrom_ = 0, countInBeat_ = 0.5;
    int countInBeats_ = 0;
    double countInLead_ = 0;

    size_t nextOwn_ = 0;                 // the next note the piece may play itself
    std::map<int, double> sounding_;     // keys the piece holds: note → end position
    std::vector<Chord> chords_;          // Wait: the player's chords
    size_t nextChord_ = 0;
    std::map<int, double> chordPresses_;  // Wait: keys of the coming chord → real time pressed
    std::set<int> held_;                 // keys the player holds
    std::vector<bool> matched_;          // Play: the player's notes already counted
    size_t nextMissed_ = 0;              // Play: the first note not yet past its window

    std::vector<KeyAction> actions_;
    std::vector<Mark> marks_;
    Score score_;
};

}  // namespace clavis::practice

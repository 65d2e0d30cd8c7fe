#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "practice/PlayAlong.h"

namespace clavis::practice {
namespace {

PieceNote Note(double start, int note, Hand hand, double duration = 0.5) {
    PieceNote n;
    n.start = start;
    n.duration = duration;
    n.note = note;
    n.hand = hand;
    return n;
}

Piece MakeTestPiece(std::vector<PieceNote> notes, std::vector<double> bars = {0, 2, 4, 6}) {
    Piece piece;
    piece.name = "test";
    piece.notes = std::move(notes);
    std::sort(piece.notes.begin(), piece.notes.end(), [](const PieceNote& a, const PieceNote& b) { return a.start < b.start; });
    for (const PieceNote& n : piece.notes) piece.length = std::max(piece.length, n.start + n.duration);
    piece.barStarts = bars;
    piece.barBeats.assign(bars.size(), 4);
    return piece;
}

// Runs a scripted performance: "a0.5" advances half a second, "p60" presses key 60,
// "r60" releases it. Returns the marks, in order, as "R60" (right) or "W61" (wrong).
std::string Perform(PlayAlong& player, const std::string& script) {
    std::istringstream in(script);
    std::string step, marks;
    while (in >> step) {
        double value = std::stod(step.substr(1));
        if (step[0] == 'a') {
            // In frames of 10 ms, as the screen would.
            for (double left = value; left > 1e-9; left -= 0.01) player.Advance(std::min(0.01, left));
        } else if (step[0] == 'p') {
            player.Press(int(value));
        } else if (step[0] == 'r') {
            player.Release(int(value));
        }
        for (const Mark& mark : player.TakeMarks()) marks += std::string(mark.kind == MarkKind::Wrong ? " W" : " R") + std::to_string(mark.note);
    }
    return marks.empty() ? "" : marks.substr(1);
}

// The right hand plays C4 at 1 s, the chord E4 G4 at 2 s and D4 at 3 s; the left hand's
// C3 at 1 s plays itself.
PlayAlong WaitingPlayer() {
    PlayAlong player;
    player.Load(MakeTestPiece({Note(1, 60, Hand::Right), Note(1, 48, Hand::Left), Note(2, 64, Hand::Right), Note(2.01, 67, Hand::Right),
                               Note(3, 62, Hand::Right)}));
    player.SetMode(Mode::Wait);
    player.SetHands(Hands::Right);
    player.Start();
    return player;
}

TEST(PlayAlongWait, ScriptedPerformancesAdvanceOnlyOnTheRightKeys) {
    struct Case {
        const char* what;
        const char* script;
        const char* marks;
        double position;  // where the piece is at the end
        bool waiting;
    } cases[] = {
        {"the right note", "a1.2 p60 a0.1", "R60", 1.1, false},
        {"a wrong note", "a1.2 p61 a0.5", "W61", 1.0, true},
        {"the chord with one key missing", "a1.2 p60 a1.5 p64 a0.5", "R60", 2.0, true},
        {"the chord held down together, pressed half a second apart", "a1.2 p60 a1.5 p64 a0.5 p67 a0.1", "R60 R64 R67", 2.1, false},
        {"the chord pressed unevenly within 50 ms, the first key already up", "a1.2 p60 a1.5 p64 a0.03 r64 p67 a0.1",
         "R60 R64 R67", 2.1, false},
        {"the chord's keys 80 ms apart, the first up before the second", "a1.2 p60 a1.5 p64 a0.08 r64 p67 a0.1", "R60", 2.0, true},
        {"a key pressed early, as its note nears the keys: no stop", "a0.7 p60 a0.5", "R60", 1.2, false},
        {"a key pressed far too early is wrong, and the piece still waits", "a0.2 p60 a1.0", "W60", 1.0, true},
        {"a key held from the chord before must be struck again", "a1.2 p60 a1.5 p64 p67 r64 r67 a1.5 p62 a0.1", "R60 R64 R67 R62",
         3.1, false},
    };
    for (const Case& c : cases) {
        PlayAlong player = WaitingPlayer();
        EXPECT_EQ(Perform(player, c.script), c.marks) << c.what;
        EXPECT_NEAR(player.Position(), c.position, 1e-6) << c.what;
        EXPECT_EQ(player.Waiting(), c.waiting) << c.what;
    }
}

TEST(PlayAlongWait, TheOtherHandWaitsWithThePieceAndMovesOnTheFrameAfterTheRightKey) {
    PlayAlong player = WaitingPlayer();
    Perform(player, "a1.5");
    for (const KeyAction& action : player.TakeActions()) EXPECT_NE(action.note, 48) << "the left hand came in before the chord was played";
    EXPECT_EQ(player.NextChord(), std::vector<int>{60});
    player.Press(60);
    player.Advance(1.0 / 60);
    // The very next step moves on, and the left hand's C3 sounds with the chord.
    EXPECT_GT(player.Position(), 1.0);
    auto actions = player.TakeActions();
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions[0].note, 48);
    EXPECT_TRUE(actions[0].down);
}

TEST(PlayAlongPlay, ScriptedPressesAreMarkedWithTheirTimingErrorsInRealMilliseconds) {
    for (double tempo : {1.0, 0.5}) {
        SCOPED_TRACE(tempo);
        PlayAlong player;
        // The right hand at 1, 2, 3, 4 and 5 s of the piece.
        player.Load(MakeTestPiece({Note(1, 60, Hand::Right), Note(2, 62, Hand::Right), Note(3, 64, Hand::Right), Note(4, 65, Hand::Right),
                                   Note(5, 67, Hand::Right), Note(1, 48, Hand::Left)}));
        player.SetMode(Mode::Play);
        player.SetHands(Hands::Right);
        player.SetTempo(tempo);
        player.Start();
        // Real time: the piece's seconds over the tempo. Presses between frames of 16 ms.
        double now = 0;
        auto pressAt = [&](double real, int note) {
            while (now + 0.016 <= real) player.Advance(0.016), now += 0.016;
            player.Press(note, real - now);
            player.Release(note);
        };
        pressAt(1.0 / tempo, 60);           // on time
        pressAt(2.0 / tempo + 0.030, 62);   // 30 ms late: still on time
        pressAt(3.0 / tempo - 0.100, 64);   // 100 ms early
        pressAt(4.0 / tempo + 0.200, 65);   // 200 ms late
        pressAt(4.0 / tempo + 0.300, 66);   // no such note near: wrong
        // 67 is never played.
        while (now < 7.0 / tempo) player.Advance(0.016), now += 0.016;
        auto marks = player.TakeMarks();
        ASSERT_EQ(marks.size(), 6u);
        EXPECT_EQ(marks[0].kind, MarkKind::Hit);
        EXPECT_NEAR(marks[0].errorMs, 0, 1e-6);
        EXPECT_EQ(marks[1].kind, MarkKind::Hit);
        EXPECT_NEAR(marks[1].errorMs, 30, 1e-6);
        EXPECT_EQ(marks[2].kind, MarkKind::Early);
        EXPECT_NEAR(marks[2].errorMs, -100, 1e-6);
        EXPECT_EQ(marks[3].kind, MarkKind::Late);
        EXPECT_NEAR(marks[3].errorMs, 200, 1e-6);
        EXPECT_EQ(marks[4].kind, MarkKind::Wrong);
        EXPECT_EQ(marks[5].kind, MarkKind::Missed);
        EXPECT_EQ(marks[5].note, 67);
        const Score& score = player.GetScore();
        EXPECT_EQ(score.right, 4);
        EXPECT_EQ(score.wrong, 1);
        EXPECT_EQ(score.missed, 1);
        // |0|, 30, 100, 200: the median is 65 ms.
        EXPECT_NEAR(score.MedianErrorMs(), 65, 1e-6);
        EXPECT_TRUE(player.Finished());
    }
}

// Times at which the piece pressed each key, in real seconds.
std::vector<std::pair<double, int>> Listen(PlayAlong& player, double seconds, double step = 0.01) {
    std::vector<std::pair<double, int>> downs;
    double now = 0;
    for (int i = 0; now < seconds - 1e-9; ++i) {
        player.Advance(step);
        now += step;
        for (const KeyAction& a : player.TakeActions())
            if (a.down) downs.push_back({now, a.note});
    }
    return downs;
}

TEST(PlayAlongListen, TempoLoopAndCountInMoveTheNotesInTime) {
    Piece piece = MakeTestPiece({Note(0, 60, Hand::Right, 0.2), Note(2, 62, Hand::Right, 0.2), Note(3, 64, Hand::Left, 0.2),
                                 Note(4, 65, Hand::Right, 0.2)});
    {
        SCOPED_TRACE("half tempo: every note twice as late");
        PlayAlong player;
        player.Load(piece);
        player.SetTempo(0.5);
        player.Start();
        auto downs = Listen(player, 9);
        ASSERT_EQ(downs.size(), 4u);
        EXPECT_NEAR(downs[1].first, 4.0, 0.011);
        EXPECT_NEAR(downs[3].first, 8.0, 0.011);
        EXPECT_TRUE(player.Finished());
    }
    {
        SCOPED_TRACE("the second bar (2 s to 4 s) repeated");
        PlayAlong player;
        player.Load(piece);
        player.SetLoopBars(1, 1);
        player.Start();
        auto downs = Listen(player, 5);
        std::vector<int> notes;
        for (auto& [when, note] : downs) notes.push_back(note);
        EXPECT_EQ(notes, (std::vector<int>{62, 64, 62, 64, 62}));
        EXPECT_NEAR(downs[2].first, 2.0, 0.011);  // the loop's start again, 2 s after it first played
        EXPECT_TRUE(player.Running());
    }
    {
        SCOPED_TRACE("a bar of count-in (four beats of half a second) before the first note");
        PlayAlong player;
        player.Load(piece);
        player.SetCountIn(true);
        player.Start();
        EXPECT_EQ(player.CountInBeat(), 1);
        player.Advance(0.6);
        EXPECT_EQ(player.CountInBeat(), 2);
        player.Press(60);  // during the count-in nothing is marked
        EXPECT_TRUE(player.TakeMarks().empty());
        auto downs = Listen(player, 2.0 - 0.6 + 0.05);
        ASSERT_FALSE(downs.empty());
        EXPECT_NEAR(downs[0].first, 1.4, 0.011);
        EXPECT_EQ(player.CountInBeat(), 0);
    }
}

TEST(PieceFitting, APieceOverFourOctavesIsMovedByWholeOctavesToFitTheKeysBest) {
    // C3 to C7 (48..96); the keys are C2..C5 (36..72). Most notes lie between C4 and C6.
    midi::FileContent content;
    auto add = [&](int note, int track, double start) { content.notes.push_back({start, 0.5, note, 90, 0, track}); };
    double t = 0;
    for (int note : {48, 55, 96}) add(note, 1, t += 0.5);
    for (int note = 60; note <= 84; note += 2) add(note, 0, t += 0.5);
    content.barStarts = {0};
    content.barBeats = {4};
    content.length = t + 0.5;
    std::vector<int> pitches;
    for (const auto& n : content.notes) pitches.push_back(n.note);
    // Down one octave puts 48..84 on the keys: all but C7 (and C3 → C2 stays on).
    EXPECT_EQ(FitOctaves(pitches, 36, 72), -12);
    Piece piece = MakePiece(content, "wide", 36, 72);
    EXPECT_EQ(piece.shift, -12);
    int outside = 0;
    ASSERT_EQ(piece.notes.size(), content.notes.size());
    for (size_t i = 0; i < piece.notes.size(); ++i) {
        const PieceNote& n = piece.notes[i];
        EXPECT_EQ(n.note, content.notes[i].note - 12);
        if (n.outside) {
            ++outside;
            EXPECT_EQ(n.note, 84);  // C7 moved to C6, still beyond the right edge
        }
        // The track of higher average pitch is the right hand.
        EXPECT_EQ(n.hand, content.notes[i].track == 1 ? Hand::Left : Hand::Right) << n.note;
    }
    EXPECT_EQ(outside, 1);
    // Equally good shifts: the smaller move wins, up before down.
    EXPECT_EQ(FitOctaves({60, 62}, 36, 72), 0);
    EXPECT_EQ(FitOctaves({24, 96}, 36, 72), 12);
}

TEST(PieceFitting, ASinglePartIsSplitAtMiddleCIntoTheHands) {
    midi::FileContent content;
    content.notes = {{0, 1, 59, 90, 0, 0}, {0, 1, 60, 90, 0, 0}};
    content.length = 1;
    Piece piece = MakePiece(content, "one", 36, 72);
    ASSERT_EQ(piece.notes.size(), 2u);
    EXPECT_EQ(piece.notes[0].hand, Hand::Left);
    EXPECT_EQ(piece.notes[1].hand, Hand::Right);
}

}  // namespace
}  // namespace clavis::practice

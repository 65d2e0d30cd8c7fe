/*
 * Runs a piece against time and judges the keys the player presses. Advance moves the position,
 * halts it at a pending chord in Wait mode, queues the notes the piece plays itself and settles
 * missed notes in Play mode, while Press and Release bring in the player's keys between those
 * steps. Key actions and marks collect in two lists until the caller takes them. The cursors walk
 * forward through lists sorted by time and are set back by Rewind; a change of mode or hands goes
 * through Rebuild, because it changes which notes are the player's.
 */
#include "practice/PlayAlong.h"

#include <algorithm>
#include <cmath>

namespace clavis::practice {

double Score::MedianErrorMs() const {
    if (errorsMs.empty()) return 0;
    std::vector<double> sorted = errorsMs;
    std::sort(sorted.begin(), sorted.end());
    size_t mid = sorted.size() / 2;
    // An even count takes the mean of the two middle values: errors 10, 20, 30 and 80 give 25.
    return sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Stop comes first so that keys still sounding from the old piece get their releases queued. The
// loop is cleared because its times belong to the old piece.
void PlayAlong::Load(Piece piece) {
    Stop();
    piece_ = std::move(piece);
    loopFrom_ = loopTo_ = 0;
    finished_ = false;
    Rebuild();
    Rewind(0);
}

void PlayAlong::SetMode(Mode mode) {
    mode_ = mode;
    Rebuild();
}

void PlayAlong::SetHands(Hands hands) {
    hands_ = hands;
    Rebuild();
}

void PlayAlong::SetTempo(double factor) { tempo_ = std::clamp(factor, 0.25, 1.5); }

void PlayAlong::SetLoopBars(int first, int last) {
    const auto& bars = piece_.barStarts;
    if (last < first || first < 0 || size_t(first) >= bars.size()) {
        SetLoopRange(0, 0);
        return;
    }
    // The loop ends where the bar after the last one starts, or at the end of the piece when there
    // is none. With bars at 0, 2 and 4 and a length of 6, bars 1 to 2 loop from 2 to 6.
    double to = size_t(last) + 1 < bars.size() ? bars[size_t(last) + 1] : piece_.length;
    SetLoopRange(bars[size_t(first)], to);
}

void PlayAlong::SetLoopRange(double from, double to) {
    loopFrom_ = from;
    loopTo_ = to > from ? to : from;
}

bool PlayAlong::IsPlayers(const PieceNote& note) const {
    if (mode_ == Mode::Listen || note.outside || note.hand == Hand::Other) return false;
    // The last comparison holds when both sides are right or both are left, since Other was
    // already turned away above.
    return hands_ == Hands::Both || (hands_ == Hands::Right) == (note.hand == Hand::Right);
}

void PlayAlong::Rebuild() {
    chords_.clear();
    for (const PieceNote& n : piece_.notes) {
        if (!IsPlayers(n)) continue;
        // The spread is measured from the first note of the chord, not from the previous note.
        // Notes at 0, 0.02 and 0.04 make two chords, because 0.04 is more than 0.03 from 0.
        if (chords_.empty() || n.start - chords_.back().time > kChordSpread) chords_.push_back({n.start, {}});
        auto& notes = chords_.back().notes;
        if (std::find(notes.begin(), notes.end(), n.note) == notes.end()) notes.push_back(n.note);
    }
    // matched_ runs parallel to piece_.notes, so it is sized anew here; Rewind then moves the
    // cursors to fit the new chords at the present position.
    matched_.assign(piece_.notes.size(), false);
    Rewind(position_);
}

double PlayAlong::StartPosition() const { return Looping() ? loopFrom_ : 0; }

// Puts the cursors at `position`: what starts from there on is still to come.
void PlayAlong::Rewind(double position) {
    position_ = position;
    // During the count-in the position lies before the start, and the notes in that stretch must
    // not count as still to come.
    const double from = std::max(position, StartPosition());
    nextOwn_ = size_t(std::lower_bound(piece_.notes.begin(), piece_.notes.end(), from,
                                       [](const PieceNote& n, double t) { return n.start < t; }) - piece_.notes.begin());
    nextMissed_ = nextOwn_;
    nextChord_ = size_t(std::lower_bound(chords_.begin(), chords_.end(), from - kChordSpread / 2,
                                         [](const Chord& c, double t) { return c.time < t; }) - chords_.begin());
    // Notes from the cursor on can be counted again, which each new pass of a loop needs; earlier
    // ones keep their state.
    for (size_t i = nextOwn_; i < matched_.size(); ++i) matched_[i] = false;
    chordPresses_.clear();
    waiting_ = false;
}

void PlayAlong::Start(double leadSeconds) {
    ReleaseAll();
    score_ = Score{};
    finished_ = false;
    running_ = true;
    clock_ = 0;
    double start = StartPosition();
    Rewind(start);
    countInBeats_ = 0;
    countInLead_ = std::max(0.0, leadSeconds);
    if (countIn_) {
        // One bar of the bar the run starts in.
        const auto& bars = piece_.barStarts;
        // The small margin makes a start right on a bar line belong to the bar it opens. With bars
        // at 0, 2 and 4 and a start of 2, the search gives index 2, so the bar is 1; it lasts 2
        // seconds, and four beats take 0.5 each.
        size_t bar = size_t(std::upper_bound(bars.begin(), bars.end(), start + 1e-9) - bars.begin());
        bar = bar > 0 ? bar - 1 : 0;
        double length = bar + 1 < bars.size() ? bars[bar + 1] - bars[bar] : 2.0;
        int beats = bar < piece_.barBeats.size() && piece_.barBeats[bar] > 0 ? piece_.barBeats[bar] : 4;
        countInBeat_ = length / beats;
        countInBeats_ = beats;
        countInFrom_ = start - length;
        position_ = countInFrom_;
    }
    // The lead is in real seconds and the position in piece seconds: at tempo 0.5 a lead of 2
    // moves the position back by 1. The cursors set by Rewind stay at the start.
    position_ -= std::max(0.0, leadSeconds) * tempo_;
}

void PlayAlong::Stop() {
    ReleaseAll();
    running_ = false;
    waiting_ = false;
}

int PlayAlong::CountInBeat() const {
    if (!running_ || !countIn_ || position_ >= StartPosition()) return 0;
    return int(std::floor((position_ - countInFrom_) / countInBeat_ + 1e-9)) + 1;
}

void PlayAlong::ReleaseAll() {
    for (const auto& [note, end] : sounding_) actions_.push_back({note, 0, false});
    sounding_.clear();
}

// The notes the piece plays itself that start in [from, to), and the releases due by `to`.
void PlayAlong::PlayOwnNotes(double from, double to) {
    (void)from;
    // Releases go out before new presses, so a note that ends just where the same key starts again
    // is let go first.
    for (auto it = sounding_.begin(); it != sounding_.end();) {
        if (it->second <= to) {
            actions_.push_back({it->first, 0, false});
            it = sounding_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<int> started;
    // A note that starts exactly at `to` is left for the next step. In Wait mode this holds back
    // the accompaniment that falls together with the awaited chord until the chord is played.
    for (; nextOwn_ < piece_.notes.size() && piece_.notes[nextOwn_].start < to; ++nextOwn_) {
        const PieceNote& n = piece_.notes[nextOwn_];
        if (n.outside || IsPlayers(n)) continue;
        if (sounding_.count(n.note)) actions_.push_back({n.note, 0, false});  // struck again
        actions_.push_back({n.note, n.velocity, true});
        sounding_[n.note] = n.start + n.duration;
        started.push_back(n.note);
    }
    // A note shorter than this step is released in it too.
    for (int note : started) {
        auto it = sounding_.find(note);
        if (it != sounding_.end() && it->second <= to) {
            actions_.push_back({note, 0, false});
            sounding_.erase(it);
        }
    }
}

void PlayAlong::MarkMissed(double upTo) {
    // The window is given in real seconds, while note times are in piece seconds.
    const double window = kPlayWindow * tempo_;
    for (; nextMissed_ < piece_.notes.size() && piece_.notes[nextMissed_].start + window < upTo; ++nextMissed_) {
        const PieceNote& n = piece_.notes[nextMissed_];
        if (!IsPlayers(n) || matched_[nextMissed_]) continue;
        matched_[nextMissed_] = true;
        ++score_.missed;
        marks_.push_back({MarkKind::Missed, n.note, 0});
    }
}

void PlayAlong::Advance(double realSeconds) {
    if (!running_ || realSeconds <= 0) return;
    clock_ += realSeconds;
    double to = position_ + realSeconds * tempo_;
    // The position is cut back to the chord's time, and each later call ends here again until
    // Press completes the chord and moves nextChord_ on.
    if (mode_ == Mode::Wait && nextChord_ < chords_.size() && to >= chords_[nextChord_].time) {
        // Stops where the chord reaches the keys until it is played.
        to = chords_[nextChord_].time;
        waiting_ = true;
    }
    const double end = Looping() ? loopTo_ : piece_.length;
    if (to >= end && !(mode_ == Mode::Wait && nextChord_ < chords_.size() && chords_[nextChord_].time < end)) {
        PlayOwnNotes(position_, end);
        // The limit is pushed one window past the end so that notes near the end are settled now;
        // the position will not travel on far enough to close their windows.
        if (mode_ == Mode::Play) MarkMissed(end + kPlayWindow * tempo_ + 1e-9);
        if (Looping()) {
            ReleaseAll();
            double over = to - end;
            Rewind(loopFrom_);
            // The part of the step past the end carries over, which keeps the loop in time. In a
            // loop from 4 to 8, a step to 8.05 lands on 4.05. The cap holds a very long step to
            // one pass.
            position_ = loopFrom_ + std::min(over, loopTo_ - loopFrom_);
            PlayOwnNotes(loopFrom_, position_);
            return;
        }
        ReleaseAll();
        position_ = end;
        running_ = false;
        finished_ = true;
        return;
    }
    PlayOwnNotes(position_, to);
    if (mode_ == Mode::Play) MarkMissed(to);
    position_ = to;
}

// Each key of the chord needs a recorded press. Presses at 1.00 and 1.04 pass even if the first
// key is up again; presses at 1.00 and 1.20 pass only while both keys are held.
bool PlayAlong::ChordDone() const {
    if (nextChord_ >= chords_.size()) return false;
    const auto& notes = chords_[nextChord_].notes;
    double first = 1e300, last = -1e300;
    bool allHeld = true;
    for (int note : notes) {
        auto it = chordPresses_.find(note);
        if (it == chordPresses_.end()) return false;
        first = std::min(first, it->second);
        last = std::max(last, it->second);
        allHeld = allHeld && held_.count(note);
    }
    return allHeld || last - first <= kTogether + 1e-9;
}

void PlayAlong::CompleteChord() {
    for (int note : chords_[nextChord_].notes) {
        ++score_.right;
        marks_.push_back({MarkKind::Right, note, 0});
    }
    ++nextChord_;
    chordPresses_.clear();
    waiting_ = false;
}

void PlayAlong::Press(int note, double lateBy) {
    // Recorded before any early return, so that the set of held keys stays right outside a run as
    // well.
    held_.insert(note);
    if (!running_ || mode_ == Mode::Listen || CountInBeat() > 0) return;
    if (mode_ == Mode::Wait) {
        bool inChord = nextChord_ < chords_.size() &&
                       std::count(chords_[nextChord_].notes.begin(), chords_[nextChord_].notes.end(), note) > 0;
        if (inChord && position_ + lateBy * tempo_ >= chords_[nextChord_].time - kWaitEarly) {
            // The press is stamped with the real clock, because the position stands still while
            // the piece waits and could not tell how far apart two presses were.
            chordPresses_[note] = clock_ + lateBy;
            if (ChordDone()) CompleteChord();
            return;
        }
        ++score_.wrong;
        marks_.push_back({MarkKind::Wrong, note, 0});
        return;
    }
    // Play: the nearest note of this key not counted yet, within the window.
    const double at = position_ + lateBy * tempo_;
    const double window = kPlayWindow * tempo_;
    size_t best = piece_.notes.size();
    double bestOff = 1e300;
    auto first = std::lower_bound(piece_.notes.begin(), piece_.notes.end(), at - window,
                                  [](const PieceNote& n, double t) { return n.start < t; });
    for (auto it = first; it != piece_.notes.end() && it->start <= at + window; ++it) {
        size_t i = size_t(it - piece_.notes.begin());
        if (it->note != note || matched_[i] || !IsPlayers(*it)) continue;
        // Of two notes equally far from the press the earlier one wins, as a later one must be
        // strictly nearer.
        if (std::abs(at - it->start) < bestOff) bestOff = std::abs(at - it->start), best = i;
    }
    if (best == piece_.notes.size()) {
        ++score_.wrong;
        marks_.push_back({MarkKind::Wrong, note, 0});
        return;
    }
    matched_[best] = true;
    // Dividing by the tempo turns piece seconds back into real ones: at tempo 0.5, a press 0.02
    // piece seconds after its note is 40 ms late.
    const double errorMs = (at - piece_.notes[best].start) / tempo_ * 1000.0;
    MarkKind kind = std::abs(errorMs) <= kOnTime * 1000.0 + 1e-6 ? MarkKind::Hit : (errorMs < 0 ? MarkKind::Early : MarkKind::Late);
    ++score_.right;
    score_.errorsMs.push_back(std::abs(errorMs));
    marks_.push_back({kind, note, errorMs});
}

void PlayAlong::Release(int note) { held_.erase(note); }

std::vector<int> PlayAlong::NextChord() const {
    return nextChord_ < chords_.size() ? chords_[nextChord_].notes : std::vector<int>{};
}

// The exchange hands over the queued actions in their order and leaves an empty list, so each one
// is delivered once.
std::vector<KeyAction> PlayAlong::TakeActions() { return std::exchange(actions_, {}); }
std::vector<Mark> PlayAlong::TakeMarks() { return std::exchange(marks_, {}); }

}  // namespace clavis::practice

#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace clavis::audio::detail {

struct RenderJob {
    int instrument = 0;
    int note = 0;
    uint32_t generation = 0;  // the instrument's generation when queued; stale results are dropped
};

// The bank's work list, shared by the main thread (which queues and reorders)
// and the workers (which take jobs). Work is grouped by instrument: workers take
// notes from the first instrument in line, in its note order, so that one
// instrument becomes playable as soon as possible.
class RenderQueue {
public:
    // Appends notes to the instrument's group (a new group goes to the back, or
    // to the front if front is set; an existing group moves to the front if front is set).
    void Enqueue(int instrument, uint32_t generation, const std::vector<int>& notes, bool front);

    // Moves the instrument's group to the front and the note to the front of the group.
    void Prioritize(int instrument, int note);

    // Drops the instrument's queued notes (jobs already taken finish anyway).
    void Cancel(int instrument);

    // Worker: waits for a job; false once Stop was called.
    bool Pop(RenderJob& job);
    // Worker: the next job if there is one (never once Stop was called), at once.
    bool TryPop(RenderJob& job);
    void Stop();

private:
    struct Group {
        int instrument;
        uint32_t generation;
        std::deque<int> notes;
    };
    std::deque<Group>::iterator FindLocked(int instrument);
    bool TakeLocked(RenderJob& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Group> groups_;
    bool stopped_ = false;
};

}  // namespace clavis::audio::detail

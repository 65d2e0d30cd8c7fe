#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include "engine/core/ThreadRules.h"

namespace clavis {

// Work posted from other threads (MIDI backends, workers, the signal watcher) to
// the main thread. The main loop sleeps in WaitUntil until the next frame is due or
// something is posted, whichever comes first, and then runs what was posted at once.
// Not for the audio thread: Post locks and allocates.
//
// Two kinds of work: Post is for the few things that must arrive (a finished
// load, a device that came or went, a quit) and is always queued; TryPost is for
// streams from outside (MIDI messages) and is refused once `capacity` items wait,
// so a flood costs bounded memory. Refused items are counted, and the main thread
// logs the count once it has caught up.
class MainThreadQueue {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kDefaultCapacity = 16384;

    explicit MainThreadQueue(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    void Post(std::function<void()> work);
    // False (and counted) when the queue is full.
    bool TryPost(std::function<void()> work);
    // Ends a WaitUntil early without queueing anything.
    void Wake();

    // Main thread: true if work is waiting (returns early as soon as some is posted
    // or Wake is called).
    bool WaitUntil(Clock::time_point deadline);

    // Main thread: runs everything posted so far, in order. Returns how many ran.
    int RunPending();

    bool HasPending() const;
    size_t Capacity() const { return capacity_; }
    // Items TryPost refused since the start.
    size_t Dropped() const;

    // Called on the posting thread at each Post (under the queue's lock, so it must
    // be quick and must not post): a loop that sleeps somewhere else, in the window
    // system's event wait, is woken through it. An empty hook removes it.
    void SetWakeHook(std::function<void()> hook);

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
    bool woken_ = false;
    size_t dropped_ = 0;
    size_t droppedReported_ = 0;  // main thread's view, for the log
    std::function<void()> wakeHook_;
    ThreadOwner owner_;  // the main thread, which waits and runs the work
};

}  // namespace clavis

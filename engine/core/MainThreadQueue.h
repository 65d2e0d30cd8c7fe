#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace clavis {

// Work posted from other threads (MIDI backends, workers) to the main thread.
// The main loop sleeps in WaitUntil until the next frame is due or something is
// posted, whichever comes first, and then runs what was posted at once.
// Not for the audio thread: Post locks and allocates.
class MainThreadQueue {
public:
    using Clock = std::chrono::steady_clock;

    void Post(std::function<void()> work);

    // Main thread: true if work is waiting (returns early as soon as some is posted).
    bool WaitUntil(Clock::time_point deadline);

    // Main thread: runs everything posted so far, in order. Returns how many ran.
    int RunPending();

    bool HasPending() const;

    // Called on the posting thread at each Post (under the queue's lock, so it must
    // be quick and must not post): a loop that sleeps somewhere else, in the window
    // system's event wait, is woken through it. An empty hook removes it.
    void SetWakeHook(std::function<void()> hook);

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
    std::function<void()> wakeHook_;
};

}  // namespace clavis

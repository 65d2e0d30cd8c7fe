#pragma once
#include <atomic>
#include <chrono>
#include <semaphore>

namespace clavis::midi {

// Wakes a reader thread from a real-time thread without a system call unless the
// reader is really asleep. Notify is one fence and one atomic exchange; only when
// the reader has said it is about to sleep does it also release the semaphore (a
// futex wake). A busy reader, or one that has not gone to sleep yet, costs the
// real-time thread nothing more.
//
// The pairing: the reader announces itself (waiting_ = true), then looks for work;
// the producer publishes its work, then looks at waiting_. Fences on both sides
// make sure at least one of them sees the other, so a wake is never lost. A stale
// release only makes one later Wait return early.
class ReaderWake {
public:
    // Real-time side, after the work is published.
    void Notify() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (waiting_.load(std::memory_order_relaxed) && waiting_.exchange(false, std::memory_order_acq_rel))
            semaphore_.release();
    }

    // Non-real-time wakers (stop, a lost server): always wakes.
    void WakeNow() { semaphore_.release(); }

    // Reader: sleeps until Notify, WakeNow or `timeout`, unless hasWork() already
    // finds something to do. False when the time ran out.
    template <class HasWork>
    bool Wait(std::chrono::milliseconds timeout, HasWork&& hasWork) {
        waiting_.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const bool woken = hasWork() || semaphore_.try_acquire_for(timeout);
        waiting_.store(false, std::memory_order_relaxed);
        return woken;
    }

private:
    std::atomic<bool> waiting_{false};
    std::counting_semaphore<1 << 30> semaphore_{0};
};

}  // namespace clavis::midi

/*
 * Hands closures from other threads to the one thread that owns the queue. A producer appends
 * under the mutex, calls the wake hook while still holding it, and signals the condition variable
 * after letting go. The owner sleeps in WaitUntil and then drains the queue with RunPending, which
 * also logs refused items.
 */
#include "engine/core/MainThreadQueue.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/ThreadRules.h"

namespace clavis {

void MainThreadQueue::Post(std::function<void()> work) {
    CLAVIS_EXPECT_NOT_AUDIO();
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        if (wakeHook_) wakeHook_();
    }
    posted_.notify_one();
}

bool MainThreadQueue::TryPost(std::function<void()> work) {
    CLAVIS_EXPECT_NOT_AUDIO();
    {
        std::lock_guard lock(mutex_);
        if (work_.size() >= capacity_) {
            ++dropped_;
            return false;
        }
        work_.push_back(std::move(work));
        if (wakeHook_) wakeHook_();
    }
    posted_.notify_one();
    return true;
}

void MainThreadQueue::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        if (wakeHook_) wakeHook_();
    }
    posted_.notify_one();
}

void MainThreadQueue::SetWakeHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    wakeHook_ = std::move(hook);
}

bool MainThreadQueue::WaitUntil(Clock::time_point deadline) {
    CLAVIS_EXPECT_OWNER(owner_);
    std::unique_lock lock(mutex_);
    posted_.wait_until(lock, deadline, [this] { return !work_.empty() || woken_; });
    // Cleared on each return, so a Wake ends one wait at most; a Wake that came before the wait
    // makes it return at once.
    woken_ = false;
    return !work_.empty();
}

int MainThreadQueue::RunPending() {
    CLAVIS_EXPECT_OWNER(owner_);
    std::deque<std::function<void()>> batch;
    size_t dropped;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole queue in one swap lets the work run without the lock, so it may post in
        // turn; what it posts waits for the next RunPending.
        batch.swap(work_);
        dropped = dropped_;
    }
    for (auto& work : batch) work();
    // dropped_ is a running total: with 12 dropped and 5 already reported, 7 are logged.
    if (dropped > droppedReported_) {
        Log::Warning(std::to_string(dropped - droppedReported_) + " events from other threads were dropped: the main thread fell behind (" +
                     std::to_string(capacity_) + " can wait at once)");
        droppedReported_ = dropped;
    }
    return static_cast<int>(batch.size());
}

bool MainThreadQueue::HasPending() const {
    std::lock_guard lock(mutex_);
    return !work_.empty();
}

size_t MainThreadQueue::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace clavis

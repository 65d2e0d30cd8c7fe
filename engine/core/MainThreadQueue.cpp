#include "engine/core/MainThreadQueue.h"

namespace clavis {

void MainThreadQueue::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        if (wakeHook_) wakeHook_();
    }
    posted_.notify_one();
}

void MainThreadQueue::SetWakeHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    wakeHook_ = std::move(hook);
}

bool MainThreadQueue::WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    posted_.wait_until(lock, deadline, [this] { return !work_.empty(); });
    return !work_.empty();
}

int MainThreadQueue::RunPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(work_);
    }
    for (auto& work : batch) work();
    return static_cast<int>(batch.size());
}

bool MainThreadQueue::HasPending() const {
    std::lock_guard lock(mutex_);
    return !work_.empty();
}

}  // namespace clavis

/*
 * Runs workers cooperatively: each RunSteps pass calls the step of every worker that is awake,
 * woken or rechecking. The runner and the worker handle share an entry, so destroying the handle
 * only marks it ended, and the next pass to finish drops it from the list.
 */
#include "engine/core/FrameTaskRunner.h"

#include <algorithm>
#include <utility>

namespace clavis {

class FrameTaskRunner::FrameWorker final : public TaskRunner::Worker {
public:
    explicit FrameWorker(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~FrameWorker() override {
        entry_->ended = true;
        // A step may destroy its own worker, and clearing the function then would destroy the
        // callable while it is executing.
        if (!entry_->running) entry_->step = nullptr;  // else once its step returns
    }
    void Wake() override { entry_->woken.store(true, std::memory_order_release); }

private:
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<TaskRunner::Worker> FrameTaskRunner::Start(Step step, WorkerOptions options) {
    auto entry = std::make_shared<Entry>();
    entry->step = std::move(step);
    entry->rechecks = options.idleRecheck.count() > 0;
    workers_.push_back(entry);
    return std::make_unique<FrameWorker>(std::move(entry));
}

bool FrameTaskRunner::RunSteps() {
    bool worked = false;
    // A step may start or end workers: this pass steps those there were.
    const std::vector<std::shared_ptr<Entry>> workers = workers_;
    for (const auto& entry : workers) {
        if (entry->ended) continue;
        // The flag is taken before the step runs, so a Wake arriving during the step survives for
        // the next pass.
        if (entry->woken.exchange(false, std::memory_order_acq_rel)) entry->awake = true;
        if (!entry->awake && !entry->rechecks) continue;
        entry->running = true;
        const bool stepWorked = entry->step() == StepResult::Worked;
        entry->running = false;
        if (entry->ended) entry->step = nullptr;
        entry->awake = stepWorked;
        worked = worked || stepWorked;
    }
    workers_.erase(std::remove_if(workers_.begin(), workers_.end(), [](const auto& entry) { return entry->ended; }), workers_.end());
    return worked;
}

bool FrameTaskRunner::HasWork() const {
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& entry) {
        return !entry->ended && (entry->awake || entry->woken.load(std::memory_order_acquire));
    });
}

}  // namespace clavis

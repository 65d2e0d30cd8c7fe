#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "engine/core/TaskRunner.h"

namespace clavis {

// The runner of a platform without threads (a browser page without shared memory):
// workers step on the main thread, one step of each awake worker each time the
// frame calls RunSteps. An idle worker with an `idleRecheck` steps at every
// RunSteps (frames are that far apart anyway). The runner outlives its workers.
//
// Thread rule: main thread, but for Worker::Wake.
class FrameTaskRunner final : public TaskRunner {
public:
    FrameTaskRunner() = default;
    FrameTaskRunner(const FrameTaskRunner&) = delete;
    FrameTaskRunner& operator=(const FrameTaskRunner&) = delete;

    std::unique_ptr<Worker> Start(Step step, WorkerOptions options = {}) override;
    bool Concurrent() const override { return false; }
    bool RunSteps() override;
    bool HasWork() const override;

private:
    struct Entry {
        Step step;
        bool rechecks = false;
        bool awake = true;
        bool running = false;
        bool ended = false;
        std::atomic<bool> woken{false};
    };
    class FrameWorker;

    std::vector<std::shared_ptr<Entry>> workers_;
};

}  // namespace clavis

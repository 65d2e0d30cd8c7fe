#pragma once
#include "engine/core/TaskRunner.h"

namespace clavis {

// The desktop's runner: every worker is a thread of its own, which steps while
// there is work and sleeps on a condition variable while idle.
class ThreadTaskRunner final : public TaskRunner {
public:
    std::unique_ptr<Worker> Start(Step step, WorkerOptions options = {}) override;
    bool Concurrent() const override { return true; }
    bool RunSteps() override { return false; }
    bool HasWork() const override { return false; }
};

}  // namespace clavis

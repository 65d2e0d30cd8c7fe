/*
 * Runs a worker's step function on a thread of its own. The loop calls the step again at once
 * while it reports Worked, otherwise it sleeps until a Wake, a stop or the idle recheck. Wake and
 * the destructor only set flags under the mutex and notify; the loop reads them between steps, so
 * a step is never interrupted and destroying a worker waits for the running one to end.
 */
#include "engine/core/ThreadTaskRunner.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace clavis {

namespace {

class ThreadWorker final : public TaskRunner::Worker {
public:
    ThreadWorker(TaskRunner::Step step, TaskRunner::WorkerOptions options) : idleRecheck_(options.idleRecheck) {
        thread_ = std::thread([this, step = std::move(step), name = std::move(options.name)]() mutable {
#if defined(__GLIBC__)
            // Linux takes at most 15 characters and a terminator here; a longer name would be
            // refused whole.
            if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
            Run(step);
            step = nullptr;  // what it kept goes on this thread
        });
    }

    ~ThreadWorker() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
        // Joins, so a worker must not be destroyed from within its own step.
        thread_.join();
    }

    void Wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        changed_.notify_one();
    }

private:
    void Run(TaskRunner::Step& step) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stop_) return;
                woken_ = false;  // a Wake during the step brings the next one
            }
            if (step() == TaskRunner::StepResult::Worked) continue;
            std::unique_lock lock(mutex_);
            auto ready = [this] { return stop_ || woken_; };
            // Zero means no timeout: only Wake or the destructor ends the sleep.
            if (idleRecheck_.count() > 0)
                changed_.wait_for(lock, idleRecheck_, ready);
            else
                changed_.wait(lock, ready);
        }
    }

    const std::chrono::milliseconds idleRecheck_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool woken_ = false;
    std::thread thread_;  // last: it starts once the members above are made
};

}  // namespace

std::unique_ptr<TaskRunner::Worker> ThreadTaskRunner::Start(Step step, WorkerOptions options) {
    return std::make_unique<ThreadWorker>(std::move(step), std::move(options));
}

}  // namespace clavis

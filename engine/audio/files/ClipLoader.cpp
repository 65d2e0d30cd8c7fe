/*
 * Runs clip jobs on workers and delivers their results on the owner's thread. Add queues a job,
 * Step takes one on a worker and stores its result in finished_, and Poll moves the results into
 * the clips. The mutex guards the queue, the finished list, pollPosted_ and idleRound_;
 * outstanding_ and failures_ are changed on the owner's thread without it. Jobs added before Start
 * simply wait in the queue.
 */
#include "engine/audio/files/ClipLoader.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/ThreadRules.h"
#include "engine/core/ThreadTaskRunner.h"

namespace clavis::audio {

// What a worker knows of itself. Let go when the worker ends (on its thread, where
// it has one), which lets go of what its jobs kept, too.
struct ClipLoader::WorkerState {
    ClipLoader* loader = nullptr;
    bool worked = false;     // since it last ran out of work
    uint64_t idleRound = 0;  // the RunIdleAgain it last answered
    ~WorkerState() {
        // Covers a worker that ends after a job without having found the queue empty since. It
        // uses the loader, which must therefore outlive the state.
        if (worked && loader->onIdle_) loader->onIdle_();
    }
};

// tasks_ may refer to *ownTasks_, so ownTasks_ must be declared before it. A runner that is not
// concurrent gets one worker, whatever number is asked for.
ClipLoader::ClipLoader(int workers, MainThreadQueue* wake, std::function<void()> onIdle, TaskRunner* tasks)
    : ownTasks_(tasks ? nullptr : std::make_unique<ThreadTaskRunner>()),
      tasks_(tasks ? *tasks : *ownTasks_),
      workerCount_(tasks_.Concurrent() ? std::max(1, workers) : 1),
      wake_(wake),
      onIdle_(std::move(onIdle)),
      self_(std::make_shared<ClipLoader*>(this)) {}

ClipLoader::~ClipLoader() {
    {
        std::lock_guard lock(mutex_);
        // Emptied first, so that workers find no further job while they are being ended.
        queue_.clear();
    }
    workers_.clear();  // each after the job it may be running
}

void ClipLoader::Add(std::shared_ptr<Clip> clip, Job job) {
    CLAVIS_EXPECT_OWNER(owner_);
    // Counts down in Poll, not when the job ends, so Idle stays false while a result waits to be
    // delivered.
    ++outstanding_;
    failures_.erase(clip.get());  // a clip gone since may have left its address behind
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(clip), std::move(job)});
    }
    for (auto& worker : workers_) worker->Wake();
}

void ClipLoader::Start() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (Started()) return;
    started_ = true;
    TaskRunner::WorkerOptions options;
    options.name = "clavis-clips";
    for (int i = 0; i < workerCount_; ++i) {
        auto state = std::make_shared<WorkerState>();
        state->loader = this;
        workers_.push_back(tasks_.Start([state] { return state->loader->Step(*state); }, options));
    }
}

void ClipLoader::Prioritize(const Clip& clip) {
    CLAVIS_EXPECT_OWNER(owner_);
    std::lock_guard lock(mutex_);
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Task& task) { return task.clip.get() == &clip; });
    // Nothing to move when the clip's job is already first, has been taken by a worker or was
    // never queued.
    if (it == queue_.end() || it == queue_.begin()) return;
    Task task = std::move(*it);
    queue_.erase(it);
    queue_.push_front(std::move(task));
}

void ClipLoader::RunIdleAgain() {
    {
        std::lock_guard lock(mutex_);
        // Each worker compares this with its own idleRound once the queue is empty. Two calls
        // before a worker looks, say from 3 to 5, give it one onIdle_ call.
        ++idleRound_;
    }
    for (auto& worker : workers_) worker->Wake();
}

TaskRunner::StepResult ClipLoader::Step(WorkerState& state) {
    Task task;
    {
        std::unique_lock lock(mutex_);
        if (queue_.empty()) {
            const bool askedAgain = state.idleRound != idleRound_;
            state.idleRound = idleRound_;
            // onIdle_ runs unlocked, so it does not hold up Add or the other workers.
            lock.unlock();
            if ((state.worked || askedAgain) && onIdle_) onIdle_();
            state.worked = false;
            return TaskRunner::StepResult::Idle;
        }
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    state.worked = true;
    Result<std::shared_ptr<ClipData>> result = task.job();
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        finished_.push_back({std::move(task.clip), std::move(result)});
        // One posted Poll serves all results up to the time it runs: three jobs finishing before
        // it post once.
        post = wake_ && !pollPosted_;
        pollPosted_ = pollPosted_ || post;
    }
    finishedReady_.notify_all();
    if (post) {
        // The posted call may run after the loader is gone; the weak pointer then no longer locks
        // and nothing is done.
        std::weak_ptr<ClipLoader*> weak = self_;
        wake_->Post([weak] {
            if (auto self = weak.lock()) (*self)->Poll();
        });
    }
    return TaskRunner::StepResult::Worked;
}

int ClipLoader::Poll() {
    CLAVIS_EXPECT_OWNER(owner_);
    std::vector<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        finished.swap(finished_);
        // Cleared under the same lock as the swap. Otherwise a result arriving in between would
        // see a Poll still pending and post none, and stay undelivered.
        pollPosted_ = false;
    }
    int filled = 0;
    for (Finished& item : finished) {
        --outstanding_;
        if (item.result) {
            item.clip->SetData(std::move(*item.result));
            ++filled;
        } else {
            Log::Error(item.result.Message() + " (the sample stays silent)");
            failures_[item.clip.get()] = item.result.Message();
            item.clip->SetOnNeeded(nullptr);  // nothing more will come
        }
    }
    return filled;
}

Status ClipLoader::WaitFor(const Clip& clip, std::chrono::milliseconds timeout) {
    CLAVIS_EXPECT_OWNER(owner_);
    Start();
    Prioritize(clip);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Polls here because a Poll posted to this thread cannot run while it waits.
        Poll();
        if (clip.IsReady()) return {};
        if (auto it = failures_.find(&clip); it != failures_.end()) return Status::Error(it->second);
        if (!tasks_.Concurrent()) {
            {
                std::lock_guard lock(mutex_);
                // With no job queued and no result pending, nothing could fill this clip any more
                // and the loop would not end.
                if (queue_.empty() && finished_.empty()) return Status::Error("nothing renders " + clip.Name());
            }
            tasks_.RunSteps();  // the next job
            continue;
        }
        std::unique_lock lock(mutex_);
        // Wakes for any clip's result, then loops to check for this one. The deadline is fixed
        // before the loop: with 200 ms allowed, another clip's result after 150 ms leaves 50.
        if (!finishedReady_.wait_until(lock, deadline, [&] { return !finished_.empty(); }))
            return Status::Error("timed out waiting for " + clip.Name());
    }
}

bool ClipLoader::Idle() const { return outstanding_ == 0; }

}  // namespace clavis::audio

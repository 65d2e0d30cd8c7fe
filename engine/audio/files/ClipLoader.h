#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Result.h"
#include "engine/core/TaskRunner.h"
#include "engine/core/ThreadRules.h"

namespace clavis::audio {

// Fills clips with PCM made by workers of a task runner (a sound file decoded, a
// MIDI loop rendered). Jobs wait in order until Start; a clip asked for moves to the front.
// Workers never touch a clip: finished PCM waits here until Poll installs it on the
// main thread (and a posted Poll wakes the main loop when a queue is given). A job
// that fails is logged once, naming what failed, and its clip stays silent.
//
// Thread rule: every public operation is the main thread's.
class ClipLoader {
public:
    using Job = std::function<Result<std::shared_ptr<ClipData>>()>;

    // `onIdle`, if given, runs on a worker (on its thread, where it has one) each
    // time it has run out of work, and when it ends: what jobs keep per thread (a
    // loaded SoundFont) can go. The workers run on `tasks` (null: threads of their
    // own). A runner without threads steps one worker (more would only do more in
    // each frame), one job a step, and WaitFor steps it until its clip is done.
    ClipLoader(int workers, MainThreadQueue* wake = nullptr, std::function<void()> onIdle = {}, TaskRunner* tasks = nullptr);
    ~ClipLoader();
    ClipLoader(const ClipLoader&) = delete;
    ClipLoader& operator=(const ClipLoader&) = delete;

    void Add(std::shared_ptr<Clip> clip, Job job);
    void Start();
    bool Started() const { return started_; }
    // Moves the clip's job to the front if it has not started yet.
    void Prioritize(const Clip& clip);
    // Every worker waiting for work runs `onIdle` once more, now (what jobs keep per
    // thread was wanted longer, and no longer is).
    void RunIdleAgain();

    // Installs finished PCM; returns the number of clips filled.
    int Poll();
    // Starts the workers if need be and installs PCM until the clip is filled, its
    // job failed, or the timeout passed.
    Status WaitFor(const Clip& clip, std::chrono::milliseconds timeout);

    bool Idle() const;  // nothing queued, running or waiting to be installed
    bool Failed(const Clip& clip) const { return failures_.count(&clip) != 0; }
    // The error of the clip's failed job (empty when it did not fail).
    std::string FailureOf(const Clip& clip) const {
        auto it = failures_.find(&clip);
        return it == failures_.end() ? std::string() : it->second;
    }

private:
    struct Task {
        std::shared_ptr<Clip> clip;
        Job job;
    };
    struct Finished {
        std::shared_ptr<Clip> clip;
        Result<std::shared_ptr<ClipData>> result;
    };

    struct WorkerState;
    TaskRunner::StepResult Step(WorkerState& state);  // one job, on a worker

    std::unique_ptr<TaskRunner> ownTasks_;  // when none was given
    TaskRunner& tasks_;
    int workerCount_;
    MainThreadQueue* wake_;
    std::function<void()> onIdle_;
    std::shared_ptr<ClipLoader*> self_;  // posted Poll() calls hold it weakly
    std::map<const Clip*, std::string> failures_;  // main thread
    int outstanding_ = 0;                           // main thread: added, not installed yet

    mutable std::mutex mutex_;
    std::condition_variable finishedReady_;
    std::deque<Task> queue_;
    std::vector<Finished> finished_;
    bool pollPosted_ = false;
    uint64_t idleRound_ = 0;  // RunIdleAgain calls so far
    std::vector<std::unique_ptr<TaskRunner::Worker>> workers_;  // main thread; last, so they end first
    bool started_ = false;  // main thread
    ThreadOwner owner_;      // the main thread
};

}  // namespace clavis::audio

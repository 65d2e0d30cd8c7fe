#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace clavis {

// How a worker of a TaskRunner runs.
struct TaskWorkerOptions {
    std::string name;  // the thread's name, for debuggers and `top` (at most 15 characters)
    // An idle worker steps again after this long even if nobody woke it (zero:
    // only when woken). For work that arrives without anyone to call Wake, such
    // as audio the audio thread put in a ring.
    std::chrono::milliseconds idleRecheck{0};
};

// Work done beside the main thread: decoding files, rendering notes and loops,
// writing a recording. A piece of such work is a worker, whose step the runner calls
// over and over: on a thread of the worker's own where the platform has threads
// (ThreadTaskRunner), from the main thread's frame where it has none
// (FrameTaskRunner). A step does a bounded piece of work and returns; it never
// waits for more to come (it says Idle instead, and Wake brings it back).
//
// What a worker keeps between steps (a synth, a loaded font) lives in its step's
// captures. Where workers have threads, the step is called only on the worker's
// thread and let go there when the worker ends, so what it keeps is the thread's.
class TaskRunner {
public:
    enum class StepResult {
        Worked,  // step again at once
        Idle,    // nothing to do: step again when woken (or after `idleRecheck`)
    };
    using Step = std::function<StepResult()>;

    using WorkerOptions = TaskWorkerOptions;

    // A running worker. Destroying the handle ends the worker: a step running then
    // finishes first, none starts after, and the step is let go.
    class Worker {
    public:
        virtual ~Worker() = default;
        // Any thread: an idle worker steps again soon.
        virtual void Wake() = 0;
    };

    virtual ~TaskRunner() = default;

    // Main thread. The worker steps at once (it starts awake).
    virtual std::unique_ptr<Worker> Start(Step step, WorkerOptions options = {}) = 0;

    // Whether steps run beside the main thread. Where they do not, the main thread
    // must not wait for a worker's result without calling RunSteps meanwhile.
    virtual bool Concurrent() const = 0;

    // Main thread: one step of every worker that is awake (and of every idle one
    // whose recheck is due), where the runner has no threads; nothing where it has.
    // True if a step worked. The runtime calls it once a frame.
    virtual bool RunSteps() = 0;
    // Whether RunSteps has a worker that is awake, so the next frame should come
    // soon. Always false where workers have threads.
    virtual bool HasWork() const = 0;
};

}  // namespace clavis

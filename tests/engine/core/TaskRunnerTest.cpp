#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/FrameTaskRunner.h"
#include "engine/core/ThreadTaskRunner.h"

namespace clavis {
namespace {

using Step = TaskRunner::StepResult;
using namespace std::chrono_literals;

// Both runners keep the same promises; only where the steps run differs. `Until`
// pumps the frame runner, or waits for the threads.
struct Runner {
    const char* name;
    std::function<std::unique_ptr<TaskRunner>()> make;
};

bool Until(TaskRunner& runner, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (runner.Concurrent())
            std::this_thread::sleep_for(1ms);
        else
            runner.RunSteps();
    }
    return true;
}

// Counts the calls of its step, and dies where the step was let go.
struct Counter {
    std::atomic<int> steps{0};
    std::atomic<int> toDo{0};  // steps that find work
    std::atomic<bool> released{false};
    std::thread::id releasedOn;
};

struct Release {
    explicit Release(Counter* counter) : counter(counter) {}
    Release(const Release&) = delete;
    Counter* counter;
    ~Release() {
        counter->releasedOn = std::this_thread::get_id();
        counter->released = true;
    }
};

TaskRunner::Step CountingStep(Counter& counter) {
    return [&counter, release = std::make_shared<Release>(&counter)] {
        ++counter.steps;
        if (counter.toDo > 0) {
            --counter.toDo;
            return Step::Worked;
        }
        return Step::Idle;
    };
}

class TaskRunnerContract : public testing::TestWithParam<Runner> {};

TEST_P(TaskRunnerContract, AWorkerStepsWhileItWorksSleepsWhenIdleAndAWakeBringsItBack) {
    auto runner = GetParam().make();
    Counter counter;
    counter.toDo = 3;
    auto worker = runner->Start(CountingStep(counter), {"test-worker"});
    // Three that worked, and the one that found nothing.
    ASSERT_TRUE(Until(*runner, [&] { return counter.steps == 4; }));
    std::this_thread::sleep_for(20ms);
    if (!runner->Concurrent()) {
        EXPECT_FALSE(runner->HasWork());
        EXPECT_FALSE(runner->RunSteps());
    }
    EXPECT_EQ(counter.steps, 4) << "an idle worker stepped without being woken";

    counter.toDo = 1;
    worker->Wake();
    if (!runner->Concurrent()) {
        EXPECT_TRUE(runner->HasWork());
    }
    ASSERT_TRUE(Until(*runner, [&] { return counter.steps == 6; }));

    EXPECT_FALSE(counter.released);
    worker.reset();
    EXPECT_TRUE(counter.released) << "the step's captures outlived the worker";
    if (runner->Concurrent()) {
        EXPECT_NE(counter.releasedOn, std::this_thread::get_id()) << "let go on the worker's thread";
    }
}

TEST_P(TaskRunnerContract, AnIdleWorkerWithARecheckStepsAgainUnwoken) {
    auto runner = GetParam().make();
    Counter counter;
    auto worker = runner->Start(CountingStep(counter), {"test-recheck", 2ms});
    EXPECT_TRUE(Until(*runner, [&] { return counter.steps >= 3; }));
    if (!runner->Concurrent()) {
        EXPECT_FALSE(runner->HasWork()) << "a recheck alone asks for no frames";
    }
}

TEST_P(TaskRunnerContract, AWorkerEndsPromptlyWhileIdleAndAfterTheStepItIsIn) {
    auto runner = GetParam().make();
    Counter idle;
    auto sleeper = runner->Start(CountingStep(idle));
    ASSERT_TRUE(Until(*runner, [&] { return idle.steps == 1; }));
    const auto start = std::chrono::steady_clock::now();
    sleeper.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    // A worker that ends itself from within its step (as a page's runner must allow).
    std::unique_ptr<TaskRunner::Worker> self;
    std::atomic<int> steps{0};
    Counter captures;
    self = runner->Start([&, release = std::make_shared<Release>(&captures)] {
        ++steps;
        if (!runner->Concurrent()) self.reset();
        return Step::Worked;
    });
    if (runner->Concurrent()) {
        ASSERT_TRUE(Until(*runner, [&] { return steps > 0; }));
        self.reset();
    } else {
        runner->RunSteps();
        runner->RunSteps();
        EXPECT_EQ(steps, 1);
        EXPECT_FALSE(runner->HasWork());
    }
    EXPECT_TRUE(captures.released);
}

INSTANTIATE_TEST_SUITE_P(Runners, TaskRunnerContract,
                         testing::Values(Runner{"threads", [] { return std::make_unique<ThreadTaskRunner>(); }},
                                         Runner{"frame", [] { return std::make_unique<FrameTaskRunner>(); }}),
                         [](const testing::TestParamInfo<Runner>& info) { return std::string(info.param.name); });

// A Wake that comes while the worker is in its step is not lost: the thread steps
// once more instead of sleeping.
TEST(ThreadTaskRunner, AWakeDuringAStepBringsAnotherStep) {
    ThreadTaskRunner runner;
    std::atomic<int> steps{0};
    std::atomic<bool> inStep{false}, release{false};
    auto worker = runner.Start([&] {
        if (++steps == 1) {
            inStep = true;
            while (!release) std::this_thread::sleep_for(1ms);
        }
        return Step::Idle;
    });
    ASSERT_TRUE(Until(runner, [&] { return inStep.load(); }));
    worker->Wake();
    release = true;
    EXPECT_TRUE(Until(runner, [&] { return steps == 2; }));
}

// The page's runner steps on the caller's thread, one step of each awake worker a
// call, and a worker started from a step waits for the next call.
TEST(FrameTaskRunner, StepsEveryAwakeWorkerOnceACallOnTheCallingThread) {
    FrameTaskRunner runner;
    std::vector<char> order;
    std::thread::id steppedOn;
    std::unique_ptr<TaskRunner::Worker> late;
    auto a = runner.Start([&] {
        order.push_back('a');
        steppedOn = std::this_thread::get_id();
        if (!late) late = runner.Start([&] {
            order.push_back('c');
            return Step::Idle;
        });
        return Step::Worked;
    });
    auto b = runner.Start([&] {
        order.push_back('b');
        return Step::Idle;
    });
    EXPECT_TRUE(runner.RunSteps());
    EXPECT_EQ(std::string(order.begin(), order.end()), "ab");
    EXPECT_EQ(steppedOn, std::this_thread::get_id());
    EXPECT_TRUE(runner.RunSteps());
    EXPECT_EQ(std::string(order.begin(), order.end()), "abac");
    a.reset();
    EXPECT_FALSE(runner.RunSteps());
    EXPECT_FALSE(runner.HasWork());
}

}  // namespace
}  // namespace clavis

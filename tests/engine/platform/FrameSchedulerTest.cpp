#include "engine/runtime/FrameScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../core/TestComponents.h"

namespace clavis::test {
namespace {

using Clock = FrameScheduler::Clock;
using std::chrono::microseconds;

constexpr double kPeriod = 0.016667;
Clock::time_point At(double seconds) {
    return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
double SecondsOf(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

TEST(FrameScheduler, NextFrameComesOnTheFirstTickAfterTheWait) {
    FrameScheduler scheduler(microseconds(16667));
    struct Case { std::optional<double> dueIn; std::optional<double> at; };
    const Case cases[] = {
        {std::nullopt, std::nullopt},  // nothing due: sleep until something comes
        {0.0, kPeriod},                // the next frame
        {-1.0, kPeriod},
        {0.010, kPeriod},              // sooner than a period: still the next tick
        {0.020, 2 * kPeriod},          // a 0.02 s fade step: the second tick, as at 60 Hz
        {2 * kPeriod, 2 * kPeriod},    // exactly two periods: not a third
        {1.0, 60 * kPeriod},
    };
    for (const Case& c : cases) {
        auto at = scheduler.NextFrameAt(At(10), c.dueIn);
        ASSERT_EQ(at.has_value(), c.at.has_value());
        if (at) {
            EXPECT_NEAR(SecondsOf(*at) - 10, *c.at, 1e-6) << "due in " << *c.dueIn;
        }
    }
}

TEST(FrameScheduler, StepTellsTheFrameTimeOfALoopThatNeverSlept) {
    FrameScheduler scheduler(microseconds(16667));
    struct Case { double work, now, idle, delta; };
    const Case cases[] = {
        {0.002, kPeriod, 0, kPeriod},              // the next tick: an ordinary frame
        {0.002, 2 * kPeriod, kPeriod, kPeriod},    // one frame slept through
        {0.002, 5.0, 5.0 - kPeriod, kPeriod},      // a key after five idle seconds
        {0.002, 0.005, 0, 0.005},                  // input soon after a frame
        {0.030, 0.030, 0, 0.030},                  // a slow frame, no sleep: as it was
        {0.030, 1.0, 1.0 - 0.030, 0.030},
    };
    for (const Case& c : cases) {
        auto step = scheduler.StepAt(At(1), At(1 + c.work), At(1 + c.now));
        EXPECT_NEAR(step.idleSeconds, c.idle, 1e-6) << c.work << " " << c.now;
        EXPECT_NEAR(step.deltaTime, c.delta, 1e-6) << c.work << " " << c.now;
        EXPECT_NEAR(step.idleSeconds + step.deltaTime, c.now, 1e-6);
    }
}

// Records the frame time and scene time of each step of a timed routine.
Routine FadeSteps(Recorder& self, std::vector<std::pair<double, float>>& steps, int count) {
    for (int i = 0; i < count; ++i) {
        steps.emplace_back(self.GetScene().Time().time, self.DeltaTime());
        co_await WaitForSeconds{0.02f};
    }
}

// Drives a scene the way the window loop does, on made-up time: sleep until the
// next frame is due, with `input` waking it at the times given. Returns the frames run.
int RunScheduled(Scene& scene, double until, std::vector<double> input = {}) {
    FrameScheduler scheduler(microseconds(16667));
    const double work = 0.001;  // each frame's own cost
    double last = 0;
    int frames = 0;
    while (true) {
        auto wake = scheduler.NextFrameAt(At(last), scene.NextDueIn());
        double next = wake ? SecondsOf(*wake) : INFINITY;
        if (!input.empty() && input.front() < next) {
            next = input.front();
            input.erase(input.begin());
        }
        if (next > until) return frames;
        auto step = scheduler.StepAt(At(last), At(last + work), At(next));
        scene.PassTime(step.idleSeconds);
        scene.RunFrame(step.deltaTime);
        last = next;
        ++frames;
    }
}

TEST(FrameScheduler, ARoutineSeesWhatItWouldSeeAtTheDisplayRate) {
    // A fade of ten steps every 0.02 s scaled by the frame time: in a loop that
    // runs every frame, and in one that sleeps between the steps.
    std::vector<std::pair<double, float>> continuous, scheduled;
    // Runs the fade in a fresh scene, recording its steps into `steps`.
    auto fade = [](std::vector<std::pair<double, float>>& steps, auto run) {
        SceneFixture f;
        GameObject& object = f.Make("K");
        f.scene->Activate(object);
        f.scene->RunFrame(0);
        auto* recorder = object.GetComponent<Recorder>();
        recorder->quiet = true;
        recorder->StartRoutine("Fade", FadeSteps(*recorder, steps, 10));
        return run(*f.scene);
    };
    fade(continuous, [](Scene& scene) {
        for (int i = 0; i < 60; ++i) scene.RunFrame(float(kPeriod));
        return 60;
    });
    const int frames = fade(scheduled, [](Scene& scene) { return RunScheduled(scene, 1.0); });
    ASSERT_EQ(scheduled.size(), continuous.size());
    for (size_t i = 0; i < continuous.size(); ++i) {
        EXPECT_NEAR(scheduled[i].first, continuous[i].first, 1e-4) << "step " << i;
        EXPECT_NEAR(scheduled[i].second, continuous[i].second, 1e-4) << "step " << i;
    }
    // One frame per step (the routine is due every other tick), one to settle what
    // the last step changed, then none: a loop at the display rate runs 60.
    EXPECT_EQ(frames, 11);
}

TEST(FrameScheduler, NothingDueRunsNoFrames) {
    SceneFixture f;
    GameObject& object = f.Make("Idle");
    f.scene->Activate(object);
    f.scene->RunFrame(0);
    EXPECT_FALSE(f.scene->NextDueIn().has_value());
    EXPECT_EQ(RunScheduled(*f.scene, 60.0), 0);
    // Input wakes it, one frame each, each told a display frame's time at most.
    EXPECT_EQ(RunScheduled(*f.scene, 60.0, {1.0, 2.5, 2.51}), 3);
    EXPECT_FALSE(f.scene->NextDueIn().has_value());
    EXPECT_LE(f.scene->Time().deltaTime, kPeriod + 1e-6);
    EXPECT_NEAR(f.scene->Time().deltaTime, 0.01, 1e-4);
    EXPECT_NEAR(f.scene->Time().time, 2.51, 1e-4);
}

}  // namespace
}  // namespace clavis::test

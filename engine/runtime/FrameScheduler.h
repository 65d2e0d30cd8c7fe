#pragma once
#include <chrono>
#include <optional>

namespace clavis {

// When the real-time loop runs its next frame, and what that frame is told.
//
// The loop behaves as a loop at the display rate would, minus the frames in which
// nothing would happen. After each frame it asks when the next one is due (the
// scene's NextDueIn, in seconds) and sleeps until the first tick of the display
// grid, counted from that frame's start, at which that much time has passed; input
// and posted work wake it earlier, and their frame runs at once. With nothing due
// it sleeps until something comes.
//
// The frame after a sleep is told the duration a frame at the display rate would
// have had (at most one period; less when it came sooner), and the rest of the
// sleep passes as idle time: scene time stays wall time for routines and delayed
// calls, while a step that scales with the frame time (a release fade, an
// animation) is the same as in a loop that never slept. A frame that took longer
// than a period is reported as it was.
//
// Pure arithmetic on time points: tests drive it with made-up times.
class FrameScheduler {
public:
    using Clock = std::chrono::steady_clock;

    explicit FrameScheduler(Clock::duration period = std::chrono::microseconds(16667)) : period_(period) {}

    Clock::duration Period() const { return period_; }

    // The time of the next frame after one that began at `frameStart`, for work due
    // `dueIn` seconds after it (0 or less: the next tick); nullopt when nothing is due.
    std::optional<Clock::time_point> NextFrameAt(Clock::time_point frameStart, std::optional<double> dueIn) const;

    struct Step {
        double idleSeconds = 0;  // passed without frames (Scene::PassTime)
        float deltaTime = 0;     // the frame time the frame sees
    };
    // The frame beginning at `now`, after one that began at `lastStart` and whose
    // work ended (the loop began to wait) at `waitStart`.
    Step StepAt(Clock::time_point lastStart, Clock::time_point waitStart, Clock::time_point now) const;

private:
    Clock::duration period_;
};

}  // namespace clavis

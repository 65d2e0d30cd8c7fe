#include "engine/runtime/FrameScheduler.h"

#include <algorithm>
#include <cmath>

namespace clavis {

namespace {
double Seconds(FrameScheduler::Clock::duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

std::optional<FrameScheduler::Clock::time_point> FrameScheduler::NextFrameAt(Clock::time_point frameStart,
                                                                            std::optional<double> dueIn) const {
    if (!dueIn) return std::nullopt;
    double period = Seconds(period_);
    // The first tick at which the wait is over; a nanosecond of slack keeps a wait of
    // exactly two periods on the second tick.
    double ticks = std::max(1.0, std::ceil(*dueIn / period - 1e-6));
    // Far-off work (a delayed call in an hour) is still a time point we can wait for.
    ticks = std::min(ticks, 1e9);
    return frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ticks * period));
}

FrameScheduler::Step FrameScheduler::StepAt(Clock::time_point lastStart, Clock::time_point waitStart, Clock::time_point now) const {
    double elapsed = std::max(0.0, Seconds(now - lastStart));
    double work = std::clamp(Seconds(waitStart - lastStart), 0.0, elapsed);
    // A loop at the display rate would have waited out the rest of the period.
    double ownWait = std::max(0.0, Seconds(period_) - work);
    double idle = std::max(0.0, (elapsed - work) - ownWait);
    return {idle, static_cast<float>(elapsed - idle)};
}

}  // namespace clavis

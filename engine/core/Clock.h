#pragma once
#include <chrono>

namespace clavis {

// Where frame durations come from. The application uses the real clock; tests and
// headless runs use the virtual one, where the caller chooses every frame's length.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Seconds since the previous call (the first call returns 0).
    virtual float NextFrame() = 0;
};

class RealClock final : public FrameClock {
public:
    float NextFrame() override {
        auto now = std::chrono::steady_clock::now();
        float seconds = started_ ? std::chrono::duration<float>(now - last_).count() : 0.0f;
        started_ = true;
        last_ = now;
        return seconds;
    }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
};

class VirtualClock final : public FrameClock {
public:
    void SetNextFrame(float seconds) { next_ = seconds; }
    float NextFrame() override { return next_; }

private:
    float next_ = 1.0f / 60.0f;
};

}  // namespace clavis

#pragma once

namespace clavis::audio {

// A value that moves to a new target along a straight line over a fixed time,
// so that steps in volume or effect settings never click. Audio thread only once live.
class LinearSmoother {
public:
    // rampFrames: length of a full move, in frames (at least 1).
    void SetRampFrames(int rampFrames) { rampFrames_ = rampFrames < 1 ? 1 : rampFrames; }

    void SetTarget(float target) {
        target_ = target;
        remaining_ = rampFrames_;
        step_ = (target_ - current_) / static_cast<float>(remaining_);
        if (current_ == target_) remaining_ = 0;
    }

    // Jumps to the target at once (used before a stage goes live).
    void Snap() { current_ = target_; remaining_ = 0; step_ = 0.0f; }

    float Next() {
        if (remaining_ > 0) {
            current_ += step_;
            if (--remaining_ == 0) current_ = target_;
        }
        return current_;
    }

    // Advances by `frames` without producing the values in between.
    void Skip(int frames) {
        if (remaining_ <= 0) return;
        if (frames >= remaining_) { current_ = target_; remaining_ = 0; return; }
        current_ += step_ * static_cast<float>(frames);
        remaining_ -= frames;
    }

    bool Moving() const { return remaining_ > 0; }
    float Current() const { return current_; }
    float Target() const { return target_; }
    // The per-frame increment while moving, and how many frames are left of the move.
    float Step() const { return remaining_ > 0 ? step_ : 0.0f; }
    int Remaining() const { return remaining_; }

private:
    float current_ = 0.0f;
    float target_ = 0.0f;
    float step_ = 0.0f;
    int remaining_ = 0;
    int rampFrames_ = 480;
};

}  // namespace clavis::audio

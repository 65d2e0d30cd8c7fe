#pragma once
#include <chrono>

namespace clavis {

// When the input event being handled on the main thread happened (a key or a
// pointer press), where the platform knows it, so that a sound it starts can be
// placed at that moment rather than wherever the next audio block begins. Set for
// the length of a handler by a Scope; the epoch when no timed event is handled.
// Main thread only.
class InputMoment {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    class Scope {
    public:
        Scope(InputMoment* moment, TimePoint when) : moment_(moment) {
            if (!moment_) return;
            outer_ = moment_->current_;
            moment_->current_ = when;
        }
        ~Scope() {
            if (moment_) moment_->current_ = outer_;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        InputMoment* moment_;
        TimePoint outer_{};
    };

    TimePoint Current() const { return current_; }

private:
    TimePoint current_{};
};

}  // namespace clavis

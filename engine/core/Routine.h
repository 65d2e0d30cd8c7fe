#pragma once
#include "engine/core/Coroutine.h"
#include <exception>
#include <utility>

namespace clavis {

// A timed routine: a coroutine that a component starts by name and that waits
// with `co_await WaitForSeconds{s}`. The scene runs it: the first step runs inside
// the call that starts it; after a wait it resumes on the first frame at which
// that much time has passed.
class Routine {
public:
    struct promise_type {
        float waitSeconds = 0;  // what the routine asked to wait at its last suspension

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        // Suspended at first so the scene can register it before running its first step.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle handle) : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) { Reset(); handle_ = std::exchange(other.handle_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    void Resume() { if (handle_ && !handle_.done()) handle_.resume(); }
    float WaitSeconds() const { return handle_ ? handle_.promise().waitSeconds : 0; }

private:
    void Reset() { if (handle_) { handle_.destroy(); handle_ = {}; } }
    Handle handle_;
};

struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const noexcept { handle.promise().waitSeconds = seconds; }
    void await_resume() const noexcept {}
};

}  // namespace clavis

#pragma once
#include <atomic>

namespace clavis {

// "Ask the platform to quit": set by the close control, the window's close button
// or a signal (from the signal watcher's thread); the main loop sees it after the
// current frame and runs the orderly quit (every component's OnApplicationQuit,
// then the scene is torn down).
class QuitRequest {
public:
    void Request() { requested_.store(true); }
    bool Requested() const { return requested_.load(); }

private:
    std::atomic<bool> requested_{false};
};

}  // namespace clavis

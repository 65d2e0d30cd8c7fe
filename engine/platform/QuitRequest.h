#pragma once

namespace clavis {

// "Ask the platform to quit": set by the close control, the window's close button
// or a signal; the main loop sees it after the current frame and runs the orderly
// quit (every component's OnApplicationQuit, then the scene is torn down).
class QuitRequest {
public:
    void Request() { requested_ = true; }
    bool Requested() const { return requested_; }

private:
    bool requested_ = false;
};

}  // namespace clavis

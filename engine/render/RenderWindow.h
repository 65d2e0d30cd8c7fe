#pragma once
#include <SDL_video.h>

#include <memory>
#include <string>

#include "engine/core/Result.h"

namespace clavis {

// The application window: resizable, high-DPI aware (its drawable may have more
// pixels than its window coordinates; UiRenderer draws at the finer size), with
// desktop fullscreen on demand.
class RenderWindow {
public:
    // Starts SDL's video subsystem if needed. Fails with a message that says so
    // when there is no display to open a window on.
    static Result<std::unique_ptr<RenderWindow>> Open(const std::string& title, int width, int height);
    ~RenderWindow();
    RenderWindow(const RenderWindow&) = delete;
    RenderWindow& operator=(const RenderWindow&) = delete;

    SDL_Window* Sdl() const { return window_; }
    bool IsFullscreen() const;
    void ToggleFullscreen();

private:
    RenderWindow() = default;
    SDL_Window* window_ = nullptr;
    bool startedVideo_ = false;
};

}  // namespace clavis

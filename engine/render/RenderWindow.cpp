/*
 * Ties an SDL window to the video subsystem it needs. startedVideo_ records whether Open() started
 * that subsystem, so the destructor stops it only in that case.
 */
#include "engine/render/RenderWindow.h"

#include <SDL.h>

namespace clavis {

Result<std::unique_ptr<RenderWindow>> RenderWindow::Open(const std::string& title, int width, int height) {
    using R = Result<std::unique_ptr<RenderWindow>>;
    // The object exists before the first step that can fail, so an early error return runs the
    // destructor, which undoes only what was done.
    std::unique_ptr<RenderWindow> self(new RenderWindow());
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return R::Error(std::string("no display to open a window on (") + SDL_GetError() + ")");
        self->startedVideo_ = true;
    }
    self->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!self->window_) return R::Error(std::string("cannot open a window: ") + SDL_GetError());
    SDL_SetWindowMinimumSize(self->window_, 480, 270);
    return self;
}

RenderWindow::~RenderWindow() {
    if (window_) SDL_DestroyWindow(window_);
    if (startedVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The desktop fullscreen value includes SDL's plain fullscreen bit, so a nonzero result covers
// both kinds.
bool RenderWindow::IsFullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void RenderWindow::ToggleFullscreen() { SDL_SetWindowFullscreen(window_, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP); }

}  // namespace clavis

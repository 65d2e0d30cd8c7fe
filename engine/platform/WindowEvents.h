#pragma once
#include <SDL.h>

#include "engine/ui/SdlUiInput.h"

namespace clavis {

class Runtime;

// What a window's SDL events do to the runtime, the same on every platform that has
// one (the desktop's window, a browser page's canvas): the window's size and pixel
// ratio go to the UI; losing the focus or being hidden releases every held key;
// pointers, fingers and typed text go to the UI (SdlUiInput); other keys press and
// release the computer keys, timed at the moment SDL saw them; F11 switches full
// screen; the window's close asks for the orderly quit.
//
// Thread rule: the main thread's.
class WindowEvents {
public:
    WindowEvents(Runtime& runtime, SDL_Window* window);

    void Handle(const SDL_Event& event);
    // Tells the UI the window's size and pixel ratio (after a renderer exists).
    void SyncScreen();
    // Once a frame, after it ran.
    void AfterFrame() { uiInput_.SyncTextInput(); }

private:
    Runtime& runtime_;
    SDL_Window* window_;
    SdlUiInput uiInput_;
    bool fullscreen_ = false;
};

}  // namespace clavis

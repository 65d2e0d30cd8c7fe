#include "engine/platform/WindowEvents.h"

#include <chrono>

#include "engine/input/KeyNames.h"
#include "engine/render/UiRenderer.h"
#include "engine/runtime/Runtime.h"
#include "engine/ui/UiContext.h"

namespace clavis {

WindowEvents::WindowEvents(Runtime& runtime, SDL_Window* window)
    : runtime_(runtime), window_(window), uiInput_(runtime.Events()) {}

void WindowEvents::SyncScreen() {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetRendererOutputSize(runtime_.Renderer() ? runtime_.Renderer()->Renderer() : nullptr, &pw, &ph);
    float ratio = (w > 0 && pw > 0) ? float(pw) / float(w) : 1.0f;
    runtime_.Ui().SetScreen({float(w), float(h)}, ratio);
}

void WindowEvents::Handle(const SDL_Event& event) {
    KeyboardState& keyboard = runtime_.Keyboard();
    if (UiRenderer* screen = runtime_.Renderer()) screen->HandleEvent(event);
    if (event.type == SDL_QUIT) runtime_.QuitRequested().Request();
    if (event.type == SDL_DROPFILE && event.drop.file) {
        runtime_.Opens().Add(event.drop.file);
        SDL_free(event.drop.file);
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        const auto what = event.window.event;
        if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_RESIZED) SyncScreen();
        // A page that is hidden (another tab, a locked phone) gets no key-up either.
        if (what == SDL_WINDOWEVENT_FOCUS_LOST || what == SDL_WINDOWEVENT_HIDDEN || what == SDL_WINDOWEVENT_MINIMIZED)
            keyboard.ReleaseAll();
    }
    // The moment the key or the pointer moved, on the steady clock (SDL stamps
    // events in its own milliseconds).
    auto when = [&] {
        Uint32 age = SDL_GetTicks() - event.common.timestamp;
        return MainThreadQueue::Clock::now() - std::chrono::milliseconds(age < 1000 ? age : 0);
    };
    // A press of an on-screen key sounds from the moment of the click or touch.
    InputMoment::Scope moment(&runtime_.Moment(), when());
    bool tookIt = uiInput_.Handle(event, window_);
    if (event.type == SDL_KEYDOWN && !event.key.repeat) {
        if (event.key.keysym.scancode == SDL_SCANCODE_F11) {
            fullscreen_ = !fullscreen_;
            SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        } else if (!tookIt) {
            keyboard.PressKey(KeyNameFromScancode(event.key.keysym.scancode), when());
        }
    }
    if (event.type == SDL_KEYUP) keyboard.ReleaseKey(KeyNameFromScancode(event.key.keysym.scancode), when());
}

}  // namespace clavis

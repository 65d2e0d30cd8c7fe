/*
 * Turns SDL events into calls on the event system and tells the caller whether the UI used each
 * one. Mouse and fingers become pointers in window coordinates, with touches_ keeping one pointer
 * id per finger from its press to its lift. Keys take one of two paths, depending on whether the
 * event system wants them all or only those for navigation. SyncTextInput runs apart from the
 * events and keeps SDL's text input in step with the focus.
 */
#include "engine/ui/SdlUiInput.h"

#include <SDL.h>

#include "engine/input/PointerId.h"
#include "engine/ui/EventSystem.h"

namespace clavis {

namespace {

// On false, out is not written, so callers must test the result before they use the key.
bool EditKeyOf(SDL_Keycode key, bool shift, EditKey& out) {
    switch (key) {
        case SDLK_TAB: out = shift ? EditKey::BackTab : EditKey::Tab; return true;
        case SDLK_UP: out = EditKey::Up; return true;
        case SDLK_DOWN: out = EditKey::Down; return true;
        case SDLK_BACKSPACE: out = EditKey::Backspace; return true;
        case SDLK_DELETE: out = EditKey::Delete; return true;
        case SDLK_LEFT: out = EditKey::Left; return true;
        case SDLK_RIGHT: out = EditKey::Right; return true;
        case SDLK_HOME: out = EditKey::Home; return true;
        case SDLK_END: out = EditKey::End; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: out = EditKey::Enter; return true;
        case SDLK_ESCAPE: out = EditKey::Escape; return true;
        case SDLK_SPACE: out = EditKey::Space; return true;
        default: return false;
    }
}

}  // namespace

// Names must match exactly, including case, and an unknown one leaves out unchanged. "Return" and
// "Enter" both give EditKey::Enter.
bool SdlUiInput::EditKeyFromName(std::string_view name, EditKey& out) {
    static const struct { const char* name; EditKey key; } names[] = {
        {"Backspace", EditKey::Backspace}, {"Delete", EditKey::Delete}, {"Left", EditKey::Left}, {"Right", EditKey::Right},
        {"Home", EditKey::Home},           {"End", EditKey::End},       {"Return", EditKey::Enter}, {"Enter", EditKey::Enter},
        {"Escape", EditKey::Escape},       {"Tab", EditKey::Tab},       {"Shift+Tab", EditKey::BackTab}, {"Up", EditKey::Up},
        {"Down", EditKey::Down}, {"Space", EditKey::Space}};
    for (const auto& entry : names)
        if (name == entry.name) {
            out = entry.key;
            return true;
        }
    return false;
}

bool SdlUiInput::Handle(const SDL_Event& event, SDL_Window* window) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
            if (event.type == SDL_MOUSEBUTTONDOWN)
                events_.PointerDown(kMousePointerId, static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            else
                events_.PointerUp(kMousePointerId, static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
            events_.PointerMove(kMousePointerId, static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            return true;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return false;
            int x = 0, y = 0;
            // The wheel is sent to whatever lies under the mouse, so its place is asked for here.
            SDL_GetMouseState(&x, &y);
            // SDL reports opposite values for a flipped wheel; the sign turns them back, so both
            // kinds scroll alike.
            float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            events_.Scroll(static_cast<float>(x), static_cast<float>(y), sign * event.wheel.preciseX, sign * event.wheel.preciseY);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int w = 0, h = 0;
            // SDL gives finger positions as fractions of the window, so 0.5 in a window 800 wide
            // becomes 400, in the same units as the mouse. Without a window the size stays 0 and
            // the finger lands at 0, 0.
            if (window) SDL_GetWindowSize(window, &w, &h);
            float x = event.tfinger.x * static_cast<float>(w);
            float y = event.tfinger.y * static_cast<float>(h);
            if (event.type == SDL_FINGERDOWN) {
                // Screens that do not measure pressure report a constant 1 (some 0):
                // only a value between the two is taken as measured.
                float pressure = event.tfinger.pressure;
                if (!(pressure > 0.0f && pressure < 1.0f)) pressure = UiEvents::kNoPressure;
                events_.PointerDown(touches_.Acquire(event.tfinger.touchId, event.tfinger.fingerId), x, y, pressure);
            } else if (event.type == SDL_FINGERMOTION) {
                // A finger with no id, such as one still down after a focus loss cleared the map,
                // is ignored here and on its lift, yet the event still counts as taken.
                if (auto id = touches_.Find(event.tfinger.touchId, event.tfinger.fingerId)) events_.PointerMove(*id, x, y);
            } else if (auto id = touches_.Release(event.tfinger.touchId, event.tfinger.fingerId)) {
                events_.PointerUp(*id, x, y);
            }
            return true;
        }
        case SDL_WINDOWEVENT:
            // A hidden page (another tab, a locked phone) or a minimised window hears
            // no finger lift either.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_HIDDEN ||
                event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                // The presses are cancelled and the finger ids forgotten together, so that a late
                // lift cannot end a press that is already over. The event itself is still passed
                // on.
                events_.CancelAll();
                touches_.Clear();
            }
            return false;
        case SDL_TEXTINPUT:
            // Refused text goes back to the caller as not taken.
            if (!events_.WantsTextInput()) return false;
            events_.TextInput(event.text.text);
            return true;
        case SDL_KEYDOWN: {
            // Key-ups always go on to the keyboard state, so no piano key stays held.
            EditKey key;
            if (!events_.WantsKeys()) {
                // Escape is no piano key: it closes what is open.
                if (event.key.keysym.sym == SDLK_ESCAPE && !event.key.repeat) return events_.RunEscapeAction();
                // Tab, and while a control has the focus the arrows, Enter and Space.
                bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
                // The order matters: key has no value until EditKeyOf succeeds. A key that the
                // event system does not use for navigation returns false and stays free for
                // playing.
                return EditKeyOf(event.key.keysym.sym, shift, key) && events_.NavigationKey(key);
            }
            // Keys without an editing meaning, such as letters, are taken as well; their text
            // arrives separately as SDL_TEXTINPUT.
            if (EditKeyOf(event.key.keysym.sym, (event.key.keysym.mod & KMOD_SHIFT) != 0, key)) events_.EditKeyDown(key);
            return true;  // typing or a modal layer, not playing
        }
        default:
            return false;
    }
}

// SDL is called only when the wish changes, not on each frame. textInputOn_ holds what was last
// asked of SDL, so a start or stop made elsewhere would go unnoticed here.
void SdlUiInput::SyncTextInput() {
    bool wanted = events_.WantsTextInput();
    if (wanted == textInputOn_) return;
    textInputOn_ = wanted;
    if (wanted)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

}  // namespace clavis

#pragma once
#include <SDL_events.h>
#include <SDL_video.h>

#include <string_view>

#include "engine/input/TouchIdMap.h"
#include "engine/ui/UiEvents.h"

namespace clavis {

class EventSystem;

// The window's SDL events that concern the UI, handed to the event system:
// left mouse button and motion (pointer kMousePointerId), fingers (pointer ids
// 0, 1, 2... from TouchIdMap; positions scaled to window pixels), the wheel,
// typed text and editing keys while an input field is focused or a modal layer
// is up (Tab, Shift+Tab, arrows, Enter, Escape move its focus), and focus loss
// (CancelAll). Mouse events that SDL makes up from touches are ignored, so a
// finger is never seen twice.
class SdlUiInput {
public:
    explicit SdlUiInput(EventSystem& events) : events_(events) {}

    // True when the UI took the event (a key typed into an input field must
    // then not also play).
    bool Handle(const SDL_Event& event, SDL_Window* window);

    // Starts or stops SDL text input to match whether an input field is focused.
    // Call once a frame.
    void SyncTextInput();

    // A key by its name ("Return", "Escape", "Tab", "Shift+Tab", "Up"...), for scripts.
    static bool EditKeyFromName(std::string_view name, EditKey& out);

private:
    EventSystem& events_;
    TouchIdMap touches_;
    bool textInputOn_ = false;
};

}  // namespace clavis

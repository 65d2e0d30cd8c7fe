#pragma once
#include <string_view>

#include "engine/core/Result.h"
#include "engine/core/Types.h"

namespace clavis {

class EventSystem;
class GameObject;
class UiContext;

// Drives the UI the way a user would, for the headless script runner and tests.
// Objects are named by scene path ("/Canvas/TopBar/Close"). Every call fails with
// a message naming the path when the object is missing, inactive, or lacks the
// control, or when a user could not do it (a control that is not interactable,
// an option the dropdown does not have).
class UiDriver {
public:
    UiDriver(UiContext& context, EventSystem& events);

    // Press and release at the centre of the object's rect (pointer kTapPointerId):
    // whatever lies on top there gets it, as a finger would.
    Status Tap(std::string_view path);
    // A click (press and release) at the centre of link `index` of the rich-text
    // label at `path` (on its first line, when it is wrapped over several).
    Status ClickLink(std::string_view path, int index);
    // The slider moved to a value, as by a drag: clamped, notifies when it changes.
    Status SetSlider(std::string_view path, float value);
    // An option chosen in the dropdown's list: notifies when the value changes.
    Status ChooseDropdown(std::string_view path, int index);
    // The toggle clicked until it shows `on` (nothing when it already does; a group
    // toggle without allowSwitchOff stays on).
    Status SetToggle(std::string_view path, bool on);
    // The input field focused, the text typed at its end, and Enter pressed.
    Status TypeText(std::string_view path, std::string_view utf8);

    // Raw pointer events, window pixels; a finger id or kMousePointerId.
    void PointerDown(int pointerId, float x, float y);
    void PointerMove(int pointerId, float x, float y);
    void PointerUp(int pointerId, float x, float y);

    // The centre of the object's rect in window pixels.
    Result<Vec2> CenterOf(std::string_view path) const;

    static constexpr int kTapPointerId = 1000;

private:
    Result<GameObject*> Find(std::string_view path) const;

    UiContext& context_;
    EventSystem& events_;
};

}  // namespace clavis

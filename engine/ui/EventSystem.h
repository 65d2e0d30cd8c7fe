#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Types.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiEvents.h"

namespace clavis {

class Component;
class GameObject;
class HoldControl;
class Modal;
class Selectable;
class UiContext;

// Turns pointer, wheel and text events into control events. One per scene, an
// engine service (the scene's EventSystem service while it lives).
//
// Hit-testing: the topmost object under the point, in reverse draw order (later
// canvases, later children first), among active objects that carry an enabled
// Graphic with raycastTarget, inside every RectMask above them. What it hits
// blocks what lies below, handler or not. Handlers are then looked for from the
// hit object upwards (PointerHandler.h); a HoldControl found on that way takes
// the pointer for itself (HoldControl.h), and no press or drag goes elsewhere.
//
// Modal layers (Modal.h): while one is up, hit-testing sees only its subtree,
// a press elsewhere reaches nothing behind it (the layer's onOutsidePress runs),
// and keys go to it: focus moves among its controls (Tab order = scene order,
// arrows to the nearest control that way), Enter submits the focused control,
// Escape cancels the layer. With no layer up, Escape runs an EscapeAction, and the
// main window's controls take the focus the same way (NavigationKey): Tab moves it
// through the controls that can be seen (or scrolled to), an arrow goes to the
// focused control first (a slider steps) and else to the nearest control, Enter
// and Space press the focused one; a control given the focus is scrolled into
// view, and a pointer press ends the focus. Every other key still plays.
//
// Pointers are independent: each mouse or finger id has its own hover, press,
// drag and hold. A finger exists from down to up; the mouse keeps hovering.
class EventSystem final : public UiEvents {
public:
    explicit EventSystem(UiContext& context);
    ~EventSystem() override;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    void PointerDown(int pointerId, float x, float y, float pressure = kNoPressure) override;
    void PointerMove(int pointerId, float x, float y) override;
    void PointerUp(int pointerId, float x, float y) override;
    void Scroll(float x, float y, float dx, float dy) override;
    void TextInput(std::string_view utf8) override;
    void EditKeyDown(EditKey key) override;
    void CancelAll() override;

    // The topmost raycast target under a window point, or null.
    GameObject* Raycast(Vec2 windowPoint) const;

    bool IsPointerDown(int pointerId) const;
    // The control that receives typed text (an input field), or null.
    Component* Selected() const { return selected_.Get(); }
    void SetSelected(Component* component);
    // True while a control takes typed text: the window should run text input
    // (SDL_StartTextInput) and keys then type rather than play.
    bool WantsTextInput() const { return selected_.Get() != nullptr; }

    // Escape with no modal layer up: runs the EscapeAction on top (EscapeAction.h);
    // false when none applies.
    bool RunEscapeAction();

    // True while the UI takes key presses (typing, or a modal layer is up): they
    // go to EditKeyDown and do not reach the keyboard state. Key releases always do.
    bool WantsKeys() const;

    // The modal layer on top, or null. Modal calls Push/Remove as it is enabled and disabled.
    Modal* TopModal() const;
    void PushModal(Modal& modal);
    void RemoveModal(Modal& modal);

    // With no modal layer up and nothing typed into: a Tab, an arrow, Enter or Space
    // for the main window's controls; true when it was used (then it does not
    // play). Tab always is; the others only while a control has the focus.
    bool NavigationKey(EditKey key);

    // The control with the keyboard focus (inside the top modal layer), or null.
    Selectable* Focused() const;
    void SetFocused(Selectable* control);
    // The controls that take the focus under `root`, in Tab order.
    static std::vector<Selectable*> FocusOrder(const GameObject& root);

    // Window pixels a pressed pointer must travel before a drag begins.
    float dragThreshold = 8.0f;

private:
    struct Pointer {
        int id = 0;
        bool down = false;
        Vec2 position;
        Vec2 pressPosition;
        float pressure = kNoPressure;  // as measured when it went down
        std::vector<Ref<GameObject>> hovered;  // hit object first, then its parents
        Ref<Component> press;
        Ref<Component> drag;
        bool dragging = false;
        bool holding = false;  // went down on a HoldControl: plays in its group
        std::string holdGroup;
        Ref<Component> held;   // the HoldControl it holds now, if any
    };

    PointerEventData DataFor(const Pointer& pointer, Vec2 delta) const;
    std::vector<GameObject*> ChainAt(Vec2 windowPoint) const;
    void UpdateHover(Pointer& pointer, const std::vector<GameObject*>& chain);
    void ExitAll(Pointer& pointer);
    void MoveTo(Pointer& pointer, Vec2 position, const std::vector<GameObject*>& chain);
    void SetHeld(Pointer& pointer, HoldControl* control);
    void Release(Pointer& pointer, bool cancel);

    GameObject* RaycastWithin(Vec2 windowPoint, const GameObject* scope) const;
    void MoveFocus(EditKey key);
    void MoveFocusIn(const std::vector<Selectable*>& order, EditKey key);
    // The main window's controls a user can reach: not clipped away, or in a
    // scroll view that is not.
    std::vector<Selectable*> WindowFocusOrder() const;

    UiContext& context_;
    std::map<int, Pointer> pointers_;
    Ref<Component> selected_;
    std::vector<Ref<Component>> modals_;  // in the order they came up
    Ref<Component> focused_;
};

}  // namespace clavis

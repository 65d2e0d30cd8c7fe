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
// Pointers are independent: each mouse or finger id has its own hover, press,
// drag and hold. A finger exists from down to up; the mouse keeps hovering.
class EventSystem final : public UiEvents {
public:
    explicit EventSystem(UiContext& context);
    ~EventSystem() override;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    void PointerDown(int pointerId, float x, float y) override;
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

    // Window pixels a pressed pointer must travel before a drag begins.
    float dragThreshold = 8.0f;

private:
    struct Pointer {
        int id = 0;
        bool down = false;
        Vec2 position;
        Vec2 pressPosition;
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

    UiContext& context_;
    std::map<int, Pointer> pointers_;
    Ref<Component> selected_;
};

}  // namespace clavis

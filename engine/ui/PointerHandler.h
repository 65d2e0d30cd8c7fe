#pragma once
#include <string_view>

#include "engine/core/Types.h"
#include "engine/ui/UiEvents.h"

namespace clavis {

class Component;

// One pointer event as a control sees it.
struct PointerEventData {
    int pointerId = 0;
    Vec2 position;       // window pixels
    Vec2 pressPosition;  // where it went down, window pixels
    Vec2 delta;          // since the previous event of this pointer, window pixels
    bool isDown = false;

    // position and pressPosition in canvas units of the root canvas above `component`.
    Vec2 PositionOn(const Component& component) const;
    Vec2 PressPositionOn(const Component& component) const;
};

// Implemented by components that react to pointers (buttons, sliders, scroll views).
// The event system finds handlers by hit-testing and then walking from the hit
// object up through its parents:
//   press  the first handler that AcceptsPress gets Down, then Up; Click follows Up
//          when the pointer is still over it; Cancel instead when the press is taken
//          away (a drag began elsewhere, focus was lost)
//   drag   the first handler that AcceptsDrag gets BeginDrag once the pointer has
//          moved past the drag threshold (at once without UsesDragThreshold), then
//          Drag, then EndDrag
//   hover  Enter/Exit go to every handler on the objects the pointer comes over or leaves
//   scroll the first handler that AcceptsScroll
// Only components that are active and enabled get events.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;

    virtual bool AcceptsPress() const { return false; }
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnPointerCancel(const PointerEventData&) {}

    virtual void OnPointerEnter(const PointerEventData&) {}
    virtual void OnPointerExit(const PointerEventData&) {}

    virtual bool AcceptsDrag() const { return false; }
    virtual bool UsesDragThreshold() const { return true; }
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}

    virtual bool AcceptsScroll() const { return false; }
    virtual void OnScroll(const PointerEventData&, Vec2 /*wheelDelta*/) {}
};

// Implemented by controls that take typed text (input fields). The event system
// selects one when it is pressed and deselects it when another place is pressed.
class TextInputHandler {
public:
    virtual ~TextInputHandler() = default;
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    virtual void OnTextInput(std::string_view /*utf8*/) {}
    virtual void OnEditKey(EditKey) {}
};

}  // namespace clavis

/*
 * Converts an event's window pixels to the units of the root canvas above a component. The
 * conversion is done at the call, and without a canvas the window pixels come back unchanged.
 */
#include "engine/ui/PointerHandler.h"

#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiTree.h"

namespace clavis {

Vec2 PointerEventData::PositionOn(const Component& component) const {
    Canvas* canvas = UiTree::RootCanvasOf(component.Owner());
    return canvas ? canvas->WindowToCanvas(position) : position;
}

}  // namespace clavis

namespace clavis {

Vec2 PointerEventData::PressPositionOn(const Component& component) const {
    Canvas* canvas = UiTree::RootCanvasOf(component.Owner());
    return canvas ? canvas->WindowToCanvas(pressPosition) : pressPosition;
}

}  // namespace clavis

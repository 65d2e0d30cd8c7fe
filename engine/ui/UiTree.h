#pragma once
#include <functional>

#include "engine/ui/UiGeometry.h"

namespace clavis {

class Canvas;
class GameObject;

// One object of a canvas tree as the walk sees it.
struct UiNode {
    GameObject* object = nullptr;
    Canvas* canvas = nullptr;   // the root canvas
    UiTransform transform;      // own units → canvas units
    Rect rect;                  // own rect, own units
    Rect worldRect;             // own rect, canvas units
    bool clipped = false;       // a RectMask above (or on) it limits it to `clip`
    Rect clip;                  // canvas units
};

// Placement of the UI tree: which canvas an object belongs to, where it is, and a
// walk over a canvas in draw order.
class UiTree {
public:
    // The root canvas above (or on) the object; null when it is not under one.
    static Canvas* RootCanvasOf(const GameObject& object);

    // Placement of any object under a canvas; false when it is not under one.
    static bool NodeOf(const GameObject& object, UiNode& node);

    // Visits the canvas's active objects in draw order: parents before children,
    // children in order. `visit` returns false to skip the object's children.
    static void Walk(Canvas& canvas, const std::function<bool(const UiNode&)>& visit);

    // The placement of `object` given its parent's node.
    static UiNode ChildNode(const UiNode& parent, GameObject& object);
};

}  // namespace clavis

#pragma once
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {

class TypeRegistry;

// The placement of a UI object inside its parent's rect, in canvas units (x right,
// y down, origin at the parent rect's top-left):
//   anchor box   = parent rect between anchorMin and anchorMax (fractions 0..1)
//   size         = anchor box size + sizeDelta
//   pivot point  = anchor box origin + lerp(0, anchor box size, pivot) + anchoredPosition
//                  (that point is the rect's localPosition in the parent)
//   minPixelWidth  when set (> 0), the anchor box is first widened about its centre
//                to at least this many window pixels (a keyboard that keeps its keys
//                wide enough for a finger in a narrow window, and pans)
//   own rect     = size placed so that its point `pivot` (fractions of itself) is
//                  at the pivot point; localScale scales it and its children about it.
// An object without a RectTransform fills its parent's rect. Child order is draw
// order. Re-parenting with world placement kept (GameObject::SetParent) adjusts
// anchoredPosition, sizeDelta and localScale so the rect stays where it was.
// Setters mark the canvas for a full redraw.
class RectTransform : public Component {
public:
    static void Register(TypeRegistry& registry);

    Vec2 GetAnchorMin() const { return anchorMin_; }
    Vec2 GetAnchorMax() const { return anchorMax_; }
    Vec2 GetPivot() const { return pivot_; }
    Vec2 GetAnchoredPosition() const { return anchoredPosition_; }
    Vec2 GetSizeDelta() const { return sizeDelta_; }
    Vec2 GetLocalScale() const { return localScale_; }
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 min, Vec2 max);
    void SetPivot(Vec2 v);
    void SetAnchoredPosition(Vec2 v);
    void SetSizeDelta(Vec2 v);
    void SetLocalScale(Vec2 v);
    float GetMinPixelWidth() const { return minPixelWidth_; }
    void SetMinPixelWidth(float pixels);

    struct Layout {
        Rect rect;           // own rect in own units: (-pivot * size, size)
        Vec2 pivotInParent;  // localPosition, in the parent's units
    };
    // `pixelsPerUnit`: window pixels per unit of the parent's rect (for minPixelWidth).
    Layout ComputeLayout(const Rect& parentRect, float pixelsPerUnit = 1) const;

    // The pivot point in the parent's rect space (needs the parent's rect).
    Vec2 GetLocalPosition() const;
    void SetLocalPosition(Vec2 position);
    // Own rect in own units, and in root canvas units.
    Rect GetRect() const;
    Rect GetWorldRect() const;
    UiTransform GetWorldTransform() const;

    // Moves the object to the end of its siblings (drawn last, on top).
    void SetAsLastSibling();

    void OnBeforeParentChange() override;
    void OnAfterParentChange(bool keepWorldPlacement) override;

private:
    void Changed();

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchoredPosition_{0, 0};
    Vec2 sizeDelta_{100, 100};
    Vec2 localScale_{1, 1};
    float minPixelWidth_ = 0;

    // World placement saved across a change of parent.
    bool havePlacement_ = false;
    Vec2 worldPivot_;
    Vec2 worldScale_;
    Vec2 worldSize_;
};

}  // namespace clavis

#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/LayoutWatch.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {

class GameObject;
class RectTransform;
class TypeRegistry;

// A view that scrolls its content by dragging and by the wheel.
//   content            the rect that moves (its anchoredPosition changes)
//   viewport           the rect it is seen through (this object's own without one;
//                      give it a RectMask to clip)
//   horizontal / vertical  the axes that scroll
//   scrollSensitivity  canvas units per wheel step
//
// | event                                        | effect                                      |
// |----------------------------------------------|---------------------------------------------|
// | drag that begins on it (past the threshold)  | content follows the pointer                 |
// | wheel over it                                | content moves by scrollSensitivity a step;  |
// |                                              | a vertical wheel scrolls a horizontal-only  |
// |                                              | view sideways                               |
// | either                                       | content is kept covering the viewport: its  |
// |                                              | edges never come inside the viewport's      |
// |                                              | (a content narrower than it sits at its     |
// |                                              | left/top edge)                              |
// | any of these while a HoldControl inside the  | nothing: the keys stay under the finger     |
// | content is held                              |                                             |
// | the content changes width while a control in | it moves so that the held control stays     |
// | it is held (a zoom)                          | where it is on the screen                   |
// Controls inside that take presses for themselves (HoldControl) do not scroll it.
// Code that moves the content directly is not clamped.
class ScrollRect : public Component, public PointerHandler {
public:
    static void Register(TypeRegistry& registry);

    RectTransform* GetContent() const { return content_.Get(); }
    // For views built by code (a long dropdown list).
    void SetContent(RectTransform* content, RectTransform* viewport, bool horizontal, bool vertical);

    bool AcceptsDrag() const override { return true; }
    void OnBeginDrag(const PointerEventData& data) override;
    void OnDrag(const PointerEventData& data) override;
    bool AcceptsScroll() const override { return true; }
    void OnScroll(const PointerEventData& data, Vec2 wheelDelta) override;

    // Moves the content by a canvas-unit offset, kept within bounds.
    void ScrollBy(Vec2 canvasDelta);

    // Along an axis (0 across, 1 down) of a content larger than the view: 0 at its
    // left (top) end, 1 at its right (bottom) end; and the share of it that is seen
    // (1 when it all fits).
    float Position(int axis) const;
    float VisibleFraction(int axis) const;
    void SetPosition(int axis, float position);
    float HorizontalPosition() const { return Position(0); }
    float VisibleWidthFraction() const { return VisibleFraction(0); }
    void SetHorizontalPosition(float position) { SetPosition(0, position); }

    // True while a HoldControl inside the content is held.
    bool ContentHeld() const;

    // Scrolls so that `object` (inside the content), when it is not wholly in view,
    // comes to the middle of the view (as far as the content goes), unless a
    // HoldControl inside is held; true when it moved.
    bool Reveal(const GameObject& object);
    // The same for the nearest enabled view above `object`, if any (a key played
    // by MIDI outside the visible part of a widened keyboard; a control given the
    // keyboard focus in a panel that scrolls).
    static bool BringIntoView(const GameObject& object);

    void Update() override;

private:
    void MoveContentTo(Vec2 anchoredPosition);
    bool Rects(Rect& content, Rect& view) const;
    Vec2 ContentParentScale() const;

    Rect lastContent_;
    bool haveLastContent_ = false;
    LayoutWatch watch_;

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    bool horizontal_ = true;
    bool vertical_ = false;
    float scrollSensitivity_ = 40;

    Vec2 dragStartPointer_;
    Vec2 dragStartContent_;
};

}  // namespace clavis

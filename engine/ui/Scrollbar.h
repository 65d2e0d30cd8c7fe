#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/LayoutWatch.h"
#include "engine/ui/PointerHandler.h"

namespace clavis {

class GameObject;
class RectTransform;
class ScrollRect;
class TypeRegistry;

// A scroll bar for a ScrollRect: its handle shows which part of the content is in
// view and how much of it; pressing and dragging scrolls.
//   scrollRect  the view it scrolls
//   vertical    along the view's height (a panel's) instead of its width
//   handle      the thumb: its anchors are set to the part in view (its parent's
//               rect is the track)
//   shownWhile  optional: this object is active only while the content is larger
//               than the view along the axis (the bar itself keeps taking presses)
//
// | event                         | effect                                            |
// |-------------------------------|---------------------------------------------------|
// | press on the handle, drag     | the content follows the handle                    |
// | press on the track beside it  | the handle's middle jumps there, then follows     |
// | any, while a key in the view  | nothing (ScrollRect: keys never slide from under  |
// | is held                       | a finger)                                         |
class Scrollbar : public Component, public PointerHandler {
public:
    static void Register(TypeRegistry& registry);

    bool AcceptsPress() const override { return true; }
    void OnPointerDown(const PointerEventData& data) override;
    bool AcceptsDrag() const override { return true; }
    bool UsesDragThreshold() const override { return false; }
    void OnDrag(const PointerEventData& data) override;

    void Update() override;

private:
    // The pointer's place along the track, 0 to 1.
    float TrackFraction(const PointerEventData& data) const;
    void ScrollTo(float handleStart);
    int Axis() const { return vertical_ ? 1 : 0; }

    Ref<ScrollRect> scrollRect_;
    Ref<RectTransform> handle_;
    Ref<GameObject> shownWhile_;
    bool vertical_ = false;
    float grab_ = 0;
    LayoutWatch watch_;  // where on the handle it was taken, as a fraction of the track
};

}  // namespace clavis

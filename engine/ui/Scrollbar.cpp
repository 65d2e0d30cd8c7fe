/*
 * Ties a handle to a ScrollRect in both directions, with everything measured as fractions of the
 * track. A press fixes grab_, the point where the handle is gripped, and each drag subtracts it
 * from the pointer's place to get the handle's start, which ScrollTo turns into a scroll position.
 * Update goes the other way and sets the handle's anchors from the view.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void Scrollbar::Register(TypeRegistry& registry) {
    registry.Register<Scrollbar>("Scrollbar")
        .Field("scrollRect", &Scrollbar::scrollRect_)
        .Field("handle", &Scrollbar::handle_)
        .Field("shownWhile", &Scrollbar::shownWhile_)
        .Field("vertical", &Scrollbar::vertical_);
}

float Scrollbar::TrackFraction(const PointerEventData& data) const {
    RectTransform* handle = handle_.Get();
    UiNode track;
    const GameObject* trackObject = handle && handle->Owner().Parent() ? handle->Owner().Parent() : &Owner();
    if (!UiTree::NodeOf(*trackObject, track)) return 0;
    const Rect& r = track.worldRect;
    Vec2 at = data.PositionOn(*this);
    if (vertical_) return r.h > 0 ? std::clamp((at.y - r.y) / r.h, 0.0f, 1.0f) : 0;
    return r.w > 0 ? std::clamp((at.x - r.x) / r.w, 0.0f, 1.0f) : 0;
}

// The handle's start runs from 0 to 1 - shown, so dividing by that gives a position from 0 to 1:
// with 0.25 in view, a start of 0.375 becomes 0.5. The watch is reset first because Update returns
// early when it reports no change.
void Scrollbar::ScrollTo(float handleStart) {
    ScrollRect* view = scrollRect_.Get();
    if (!view) return;
    float shown = view->VisibleFraction(Axis());
    if (shown >= 1) return;
    view->SetPosition(Axis(), handleStart / (1 - shown));
    watch_.Reset();
    Update();
}

void Scrollbar::OnPointerDown(const PointerEventData& data) {
    ScrollRect* view = scrollRect_.Get();
    if (!view) return;
    float shown = view->VisibleFraction(Axis());
    float start = view->Position(Axis()) * (1 - shown);
    float at = TrackFraction(data);
    // Taken by the handle: it keeps that grip; beside it: the handle's middle comes here.
    grab_ = at >= start && at <= start + shown ? at - start : shown / 2;
    // With 0.2 in view and the handle at 0.4, a press at 0.45 grips at 0.05 and asks for the same
    // 0.4. A press at 0.9 grips at 0.1 and asks for 0.8, the end of the track.
    ScrollTo(at - grab_);
}

void Scrollbar::OnDrag(const PointerEventData& data) { ScrollTo(TrackFraction(data) - grab_); }

void Scrollbar::Update() {
    ScrollRect* view = scrollRect_.Get();
    RectTransform* handle = handle_.Get();
    if (!view || !handle || !watch_.Changed(*this)) return;
    float shown = view->VisibleFraction(Axis());
    float start = view->Position(Axis()) * (1 - shown);
    if (vertical_)
        handle->SetAnchors({handle->GetAnchorMin().x, start}, {handle->GetAnchorMax().x, start + shown});
    else
        handle->SetAnchors({start, handle->GetAnchorMin().y}, {start + shown, handle->GetAnchorMax().y});
    if (GameObject* shownObject = shownWhile_.Get()) shownObject->SetActive(shown < 1);
}

}  // namespace clavis

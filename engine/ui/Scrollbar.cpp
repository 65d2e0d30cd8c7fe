/*
 * Keeps a handle in step with a ScrollRect and turns presses and drags on the track into scroll
 * positions. All places are fractions of the track: the handle is as long as the visible share of
 * the content and starts at the scroll position times the room left over. A press stores the grip
 * in grab_, which later drags subtract before calling ScrollTo.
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
        .Field("shownWhile", &Scrollbar::shownWhile_);
}

float Scrollbar::TrackFraction(const PointerEventData& data) const {
    RectTransform* handle = handle_.Get();
    UiNode track;
    const GameObject* trackObject = handle && handle->Owner().Parent() ? handle->Owner().Parent() : &Owner();
    if (!UiTree::NodeOf(*trackObject, track) || track.worldRect.w <= 0) return 0;
    return std::clamp((data.PositionOn(*this).x - track.worldRect.x) / track.worldRect.w, 0.0f, 1.0f);
}

void Scrollbar::ScrollTo(float handleStart) {
    ScrollRect* view = scrollRect_.Get();
    if (!view) return;
    float shown = view->VisibleWidthFraction();
    if (shown >= 1) return;
    // The handle's start can only run from 0 to 1 - shown, so dividing by that gives the full 0 to
    // 1. With 0.25 shown, a start of 0.375 means position 0.5.
    view->SetHorizontalPosition(handleStart / (1 - shown));
    watch_.Reset();
    // The handle is placed from the position the view really took, which can differ from the
    // request when the view clamps or refuses it.
    Update();
}

void Scrollbar::OnPointerDown(const PointerEventData& data) {
    ScrollRect* view = scrollRect_.Get();
    if (!view) return;
    float shown = view->VisibleWidthFraction();
    float start = view->HorizontalPosition() * (1 - shown);
    float at = TrackFraction(data);
    // Taken by the handle: it keeps that grip; beside it: the handle's middle comes here.
    grab_ = at >= start && at <= start + shown ? at - start : shown / 2;
    ScrollTo(at - grab_);
}

void Scrollbar::OnDrag(const PointerEventData& data) { ScrollTo(TrackFraction(data) - grab_); }

void Scrollbar::Update() {
    ScrollRect* view = scrollRect_.Get();
    RectTransform* handle = handle_.Get();
    if (!view || !handle || !watch_.Changed(*this)) return;
    float shown = view->VisibleWidthFraction();
    float start = view->HorizontalPosition() * (1 - shown);
    handle->SetAnchors({start, handle->GetAnchorMin().y}, {start + shown, handle->GetAnchorMax().y});
    if (GameObject* shownObject = shownWhile_.Get()) shownObject->SetActive(shown < 1);
}

}  // namespace clavis

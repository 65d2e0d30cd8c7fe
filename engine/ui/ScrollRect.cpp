/*
 * Scrolls a content rect behind a view by changing its anchored position. Drags, the wheel, a set
 * position and a request to reveal an object all end in MoveContentTo, which clamps the wanted
 * place against the view and refuses while a control in the content is held. Rects measures both
 * in canvas units, and the scale of the content's parent converts those distances to anchored
 * units. Update compares the content with lastContent_, which MoveContentTo refreshes too, to
 * react when its size changes.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <functional>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/HoldControl.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void ScrollRect::Register(TypeRegistry& registry) {
    registry.Register<ScrollRect>("ScrollRect")
        .Field("content", &ScrollRect::content_)
        .Field("viewport", &ScrollRect::viewport_)
        .Field("horizontal", &ScrollRect::horizontal_)
        .Field("vertical", &ScrollRect::vertical_)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity_);
}

// Both rects must already be owned by a shared_ptr, or shared_from_this throws. With a null
// viewport this object's own rect is the view.
void ScrollRect::SetContent(RectTransform* content, RectTransform* viewport, bool horizontal, bool vertical) {
    content_ = content ? Ref<RectTransform>(std::static_pointer_cast<RectTransform>(content->shared_from_this())) : Ref<RectTransform>();
    viewport_ = viewport ? Ref<RectTransform>(std::static_pointer_cast<RectTransform>(viewport->shared_from_this())) : Ref<RectTransform>();
    horizontal_ = horizontal;
    vertical_ = vertical;
}

void ScrollRect::OnBeginDrag(const PointerEventData& data) {
    RectTransform* content = content_.Get();
    if (!content) return;
    // From where the pointer went down, so the way to the drag threshold counts too.
    dragStartPointer_ = data.PressPositionOn(*this);
    dragStartContent_ = content->GetAnchoredPosition();
}

// The target is worked out from the start of the drag, not from the last event, so a pointer that
// overshoots an edge and comes back meets the content at the same spot. With a parent scale of 2,
// a pointer move of 30 shifts the anchored position by 15.
void ScrollRect::OnDrag(const PointerEventData& data) {
    RectTransform* content = content_.Get();
    if (!content) return;
    UiNode parent;
    Vec2 scale{1, 1};
    if (content->Owner().Parent() && UiTree::NodeOf(*content->Owner().Parent(), parent)) scale = parent.transform.scale;
    Vec2 moved = data.PositionOn(*this) - dragStartPointer_;
    Vec2 target = dragStartContent_;
    if (horizontal_ && scale.x != 0) target.x += moved.x / scale.x;
    if (vertical_ && scale.y != 0) target.y += moved.y / scale.y;
    MoveContentTo(target);
}

void ScrollRect::OnScroll(const PointerEventData&, Vec2 wheel) {
    Vec2 delta{-wheel.x * scrollSensitivity_, wheel.y * scrollSensitivity_};
    // Only when there is no sideways wheel motion: a wheel.y of 1 at sensitivity 40 gives {40, 0},
    // which moves the content right, towards position 0.
    if (horizontal_ && !vertical_ && wheel.x == 0) delta = {wheel.y * scrollSensitivity_, 0};
    ScrollBy(delta);
}

void ScrollRect::ScrollBy(Vec2 canvasDelta) {
    RectTransform* content = content_.Get();
    if (!content) return;
    UiNode parent;
    Vec2 scale{1, 1};
    if (content->Owner().Parent() && UiTree::NodeOf(*content->Owner().Parent(), parent)) scale = parent.transform.scale;
    Vec2 target = content->GetAnchoredPosition();
    if (horizontal_ && scale.x != 0) target.x += canvasDelta.x / scale.x;
    if (vertical_ && scale.y != 0) target.y += canvasDelta.y / scale.y;
    MoveContentTo(target);
}

// Walks down from the content object and skips an inactive object with all its children, so a held
// control below one does not count.
bool ScrollRect::ContentHeld() const {
    RectTransform* content = content_.Get();
    if (!content) return false;
    bool held = false;
    std::function<void(const GameObject&)> visit = [&](const GameObject& object) {
        if (held || !object.ActiveSelf()) return;
        if (const HoldControl* control = object.GetComponent<HoldControl>(); control && control->IsHeld()) held = true;
        for (const auto& child : object.Children()) visit(*child);
    };
    visit(content->Owner());
    return held;
}

bool ScrollRect::Reveal(const GameObject& object) {
    Rect c, v;
    UiNode node;
    if (ContentHeld() || !Rects(c, v) || !UiTree::NodeOf(object, node)) return false;
    const Rect& r = node.worldRect;
    // How far to move along one axis: none while it is in view, else to the middle.
    auto along = [](float start, float length, float viewStart, float viewLength) {
        // Half a unit of slack absorbs rounding. For a view from 0 to 100, an object at 150 of
        // length 20 gives 50 - 160 = -110, so the content moves back by 110.
        if (start >= viewStart - 0.5f && start + length <= viewStart + viewLength + 0.5f) return 0.0f;
        return (viewStart + viewLength / 2) - (start + length / 2);
    };
    Vec2 delta{horizontal_ ? along(r.x, r.w, v.x, v.w) : 0.0f, vertical_ ? along(r.y, r.h, v.y, v.h) : 0.0f};
    if (delta.x == 0 && delta.y == 0) return false;
    Vec2 before = content_.Get()->GetAnchoredPosition();
    ScrollBy(delta);
    // The clamp can swallow the whole move near an edge of the content, so the result is measured,
    // not assumed.
    return content_.Get()->GetAnchoredPosition() != before;
}

bool ScrollRect::BringIntoView(const GameObject& object) {
    // Starts at the parent, so a view on the object itself is passed over. The nearest enabled
    // view decides alone: if it does not move, those further up are not tried.
    for (const GameObject* up = object.Parent(); up; up = up->Parent())
        if (auto* view = up->GetComponent<ScrollRect>(); view && view->IsActiveAndEnabled()) return view->Reveal(object);
    return false;
}

// On false both outputs are left untouched. True also means that content_ is set, which lets
// Reveal use it without a check of its own.
bool ScrollRect::Rects(Rect& content, Rect& view) const {
    UiNode contentNode, viewNode;
    const GameObject& viewObject = viewport_.Get() ? viewport_.Get()->Owner() : Owner();
    if (!content_.Get() || !UiTree::NodeOf(content_.Get()->Owner(), contentNode) || !UiTree::NodeOf(viewObject, viewNode)) return false;
    content = contentNode.worldRect;
    view = viewNode.worldRect;
    return true;
}

Vec2 ScrollRect::ContentParentScale() const {
    UiNode parent;
    RectTransform* content = content_.Get();
    if (content && content->Owner().Parent() && UiTree::NodeOf(*content->Owner().Parent(), parent)) return parent.transform.scale;
    return {1, 1};
}

namespace {
float AxisStart(const Rect& r, int axis) { return axis == 0 ? r.x : r.y; }
float AxisLength(const Rect& r, int axis) { return axis == 0 ? r.w : r.h; }
}  // namespace

// How far the content has slid, over the farthest it can slide: 300 wide at -100 in a view 100
// wide at 0 gives 100 / 200 = 0.5. Returning early for a content that fits keeps the divisor above
// zero.
float ScrollRect::Position(int axis) const {
    Rect c, v;
    if (!Rects(c, v) || AxisLength(c, axis) <= AxisLength(v, axis)) return 0;
    return std::clamp((AxisStart(v, axis) - AxisStart(c, axis)) / (AxisLength(c, axis) - AxisLength(v, axis)), 0.0f, 1.0f);
}

float ScrollRect::VisibleFraction(int axis) const {
    Rect c, v;
    if (!Rects(c, v) || AxisLength(c, axis) <= AxisLength(v, axis) || AxisLength(c, axis) <= 0) return 1;
    return AxisLength(v, axis) / AxisLength(c, axis);
}

// The inverse of Position: with those sizes, 0.5 asks for a start of 0 - 0.5 * 200 = -100. An axis
// that is switched off stays put, because MoveContentTo restores it.
void ScrollRect::SetPosition(int axis, float position) {
    Rect c, v;
    RectTransform* content = content_.Get();
    if (!content || !Rects(c, v) || AxisLength(c, axis) <= AxisLength(v, axis)) return;
    float to = AxisStart(v, axis) - std::clamp(position, 0.0f, 1.0f) * (AxisLength(c, axis) - AxisLength(v, axis));
    Vec2 scale = ContentParentScale();
    float axisScale = axis == 0 ? scale.x : scale.y;
    if (axisScale == 0) return;
    Vec2 at = content->GetAnchoredPosition();
    float moved = (to - AxisStart(c, axis)) / axisScale;
    MoveContentTo(axis == 0 ? Vec2{at.x + moved, at.y} : Vec2{at.x, at.y + moved});
}

void ScrollRect::Update() {
    RectTransform* content = content_.Get();
    Rect c, v;
    if (!content || !watch_.Changed(*this) || !Rects(c, v)) return;
    if (haveLastContent_ && c.w != lastContent_.w && c.w > 0 && horizontal_) {
        // Widened or narrowed under a finger: keep the held control where it was.
        const HoldControl* held = nullptr;
        std::function<void(const GameObject&)> find = [&](const GameObject& object) {
            if (held || !object.ActiveSelf()) return;
            if (const HoldControl* control = object.GetComponent<HoldControl>(); control && control->IsHeld()) held = control;
            for (const auto& child : object.Children()) find(*child);
        };
        find(content->Owner());
        UiNode heldNode;
        Vec2 scale = ContentParentScale();
        if (held && scale.x != 0 && UiTree::NodeOf(held->Owner(), heldNode)) {
            // The control's centre is taken to lie at the same share of the width before and
            // after. If the content at 0 grew from 200 to 400 and the centre is now at 100, share
            // is 0.25, the old place was 50 and shift is -50.
            float share = (heldNode.worldRect.Center().x - c.x) / c.w;
            float shift = (lastContent_.x + share * lastContent_.w) - (c.x + share * c.w);
            // Set directly, since MoveContentTo does nothing while a control is held. c.x is then
            // shifted as well, so that lastContent_ records the new place.
            content->SetAnchoredPosition({content->GetAnchoredPosition().x + shift / scale.x, content->GetAnchoredPosition().y});
            c.x += shift;
        }
    }
    // A content that shrank (a shorter text, a narrower keyboard) is brought back to
    // cover the view.
    bool shrank = haveLastContent_ && (c.w < lastContent_.w || c.h < lastContent_.h);
    lastContent_ = c;
    haveLastContent_ = true;
    // A move by zero still runs the clamp. It comes after lastContent_ is stored, because
    // MoveContentTo replaces that with the rect after the move.
    if (shrank) ScrollBy({0, 0});
}

void ScrollRect::MoveContentTo(Vec2 target) {
    RectTransform* content = content_.Get();
    // Sliding the keys from under a held finger would play others.
    if (ContentHeld()) return;
    UiNode contentNode, viewNode;
    const GameObject& viewObject = viewport_.Get() ? viewport_.Get()->Owner() : Owner();
    if (!content || !UiTree::NodeOf(content->Owner(), contentNode) || !UiTree::NodeOf(viewObject, viewNode)) return;
    UiNode parent;
    Vec2 scale{1, 1};
    if (content->Owner().Parent() && UiTree::NodeOf(*content->Owner().Parent(), parent)) scale = parent.transform.scale;

    Vec2 current = content->GetAnchoredPosition();
    // Where the content would be, in canvas units, and how far it may go.
    auto clampAxis = [](float start, float size, float viewStart, float viewSize) {
        // A content that fits returns here, because std::clamp needs a low bound no higher than
        // the high one. A larger one may start between the two: 300 long in a view 100 long at 0,
        // from -200 to 0.
        if (size <= viewSize) return viewStart;
        return std::clamp(start, viewStart + viewSize - size, viewStart);
    };
    const Rect& c = contentNode.worldRect;
    const Rect& v = viewNode.worldRect;
    if (horizontal_ && scale.x != 0) {
        float x = c.x + (target.x - current.x) * scale.x;
        // Only the allowed difference is scaled back and added to the current value, so the
        // content's anchors and pivot do not enter into it.
        target.x = current.x + (clampAxis(x, c.w, v.x, v.w) - c.x) / scale.x;
    } else {
        target.x = current.x;
    }
    if (vertical_ && scale.y != 0) {
        float y = c.y + (target.y - current.y) * scale.y;
        target.y = current.y + (clampAxis(y, c.h, v.y, v.h) - c.y) / scale.y;
    } else {
        target.y = current.y;
    }
    content->SetAnchoredPosition(target);
    // Where the view put it: a later change of width is measured from here.
    Rect moved, view;
    if (Rects(moved, view)) {
        lastContent_ = moved;
        haveLastContent_ = true;
    }
}

}  // namespace clavis

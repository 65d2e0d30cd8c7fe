/*
 * Works out where a UI object lies from its anchors, pivot, offsets and scale. ComputeLayout does
 * the arithmetic from the fields and a given parent rect; the local getters feed it the parent's
 * node from UiTree, while the world getters read the object's own node. Setters that change a
 * value end in Changed, which tells the root canvas. A change of parent is a pair of calls: the
 * first saves the world placement, the second solves the fields for it.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void RectTransform::Register(TypeRegistry& registry) {
    registry.Register<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin_)
        .Field("anchorMax", &RectTransform::anchorMax_)
        .Field("pivot", &RectTransform::pivot_)
        .Field("anchoredPosition", &RectTransform::anchoredPosition_)
        .Field("sizeDelta", &RectTransform::sizeDelta_)
        .Field("localScale", &RectTransform::localScale_)
        .Field("minPixelWidth", &RectTransform::minPixelWidth_)
        // Where it is drawn: [x, y, width, height] in window pixels from the top-left.
        .ReadOnly<std::vector<float>>("screenRect", [](const RectTransform& rt) {
            UiNode node;
            // An object that has no node yields an empty list, not four zeros.
            if (!UiTree::NodeOf(rt.Owner(), node)) return std::vector<float>{};
            float scale = node.canvas->ScaleFactor();
            const Rect& r = node.worldRect;
            return std::vector<float>{r.x * scale, r.y * scale, r.w * scale, r.h * scale};
        });
}

// Without a root canvas there is nothing to notify, and the new field values simply stay in place.
void RectTransform::Changed() {
    if (Canvas* canvas = UiTree::RootCanvasOf(Owner())) {
        canvas->LayoutChanged();
        canvas->MarkDirty();
    }
}

void RectTransform::SetAnchorMin(Vec2 v) { if (v != anchorMin_) { anchorMin_ = v; Changed(); } }
void RectTransform::SetAnchorMax(Vec2 v) { if (v != anchorMax_) { anchorMax_ = v; Changed(); } }
// Sets both corners before the one notification, so the canvas is not told about a half-changed
// anchor box.
void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    if (min == anchorMin_ && max == anchorMax_) return;
    anchorMin_ = min;
    anchorMax_ = max;
    Changed();
}
void RectTransform::SetPivot(Vec2 v) { if (v != pivot_) { pivot_ = v; Changed(); } }
void RectTransform::SetAnchoredPosition(Vec2 v) { if (v != anchoredPosition_) { anchoredPosition_ = v; Changed(); } }
void RectTransform::SetSizeDelta(Vec2 v) { if (v != sizeDelta_) { sizeDelta_ = v; Changed(); } }
void RectTransform::SetLocalScale(Vec2 v) { if (v != localScale_) { localScale_ = v; Changed(); } }
void RectTransform::SetMinPixelWidth(float pixels) { if (pixels != minPixelWidth_) { minPixelWidth_ = pixels; Changed(); } }

// Example: parent {0, 0, 200, 100}, anchors 0.25 to 0.75, pivot 0.5, sizeDelta {20, 10} and
// anchoredPosition {5, 0} give a box at {50, 25} sized {100, 50}, so size {120, 60}, pivot point
// {105, 50} and own rect {-60, -30, 120, 60}.
RectTransform::Layout RectTransform::ComputeLayout(const Rect& parent, float pixelsPerUnit) const {
    Vec2 boxMin{parent.x + anchorMin_.x * parent.w, parent.y + anchorMin_.y * parent.h};
    Vec2 boxSize{(anchorMax_.x - anchorMin_.x) * parent.w, (anchorMax_.y - anchorMin_.y) * parent.h};
    if (minPixelWidth_ > 0 && pixelsPerUnit > 0 && boxSize.x * pixelsPerUnit < minPixelWidth_) {
        float wider = minPixelWidth_ / pixelsPerUnit;
        // Half of the added width goes to the left to keep the centre: a 100 unit box at 2 pixels
        // per unit with a minimum of 300 becomes 150 wide and starts 25 further left.
        boxMin.x -= (wider - boxSize.x) / 2;
        boxSize.x = wider;
    }
    Vec2 size = boxSize + sizeDelta_;
    Layout layout;
    layout.pivotInParent = {boxMin.x + pivot_.x * boxSize.x + anchoredPosition_.x, boxMin.y + pivot_.y * boxSize.y + anchoredPosition_.y};
    layout.rect = {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
    return layout;
}

namespace {
// The parent's node, or a zero-size node when the object is not under a canvas.
UiNode ParentNode(const GameObject& object) {
    UiNode node;
    if (object.Parent() && UiTree::NodeOf(*object.Parent(), node)) return node;
    return UiNode{};
}

// Window pixels per unit of a node's rect, for minPixelWidth.
float PixelsPerUnit(const UiNode& node) {
    // Only the horizontal scale counts, because the minimum applies to width alone.
    return node.canvas ? node.canvas->ScaleFactor() * node.transform.scale.x : 1.0f;
}
}  // namespace

Vec2 RectTransform::GetLocalPosition() const {
    UiNode parent = ParentNode(Owner());
    return ComputeLayout(parent.rect, PixelsPerUnit(parent)).pivotInParent;
}

void RectTransform::SetLocalPosition(Vec2 position) {
    Vec2 current = GetLocalPosition();
    // anchoredPosition is added unscaled to the pivot point, so shifting it by the difference
    // lands exactly on the wanted position, whatever the anchors are.
    SetAnchoredPosition(anchoredPosition_ + (position - current));
}

Rect RectTransform::GetRect() const {
    UiNode parent = ParentNode(Owner());
    return ComputeLayout(parent.rect, PixelsPerUnit(parent)).rect;
}

Rect RectTransform::GetWorldRect() const {
    UiNode node;
    // With no node the rect falls back to own units around the pivot, not canvas units.
    if (!UiTree::NodeOf(Owner(), node)) return GetRect();
    return node.worldRect;
}

UiTransform RectTransform::GetWorldTransform() const {
    UiNode node;
    if (!UiTree::NodeOf(Owner(), node)) return {};
    return node.transform;
}

void RectTransform::SetAsLastSibling() {
    Owner().SetAsLastSibling();
    Changed();
}

void RectTransform::OnBeforeParentChange() {
    UiNode node;
    havePlacement_ = UiTree::NodeOf(Owner(), node);
    if (havePlacement_) {
        worldPivot_ = node.transform.origin;
        worldScale_ = node.transform.scale;
        worldSize_ = {node.worldRect.w, node.worldRect.h};
    }
    // Notifies the canvas being left while the object can still be traced to it;
    // OnAfterParentChange notifies the new one.
    Changed();
}

void RectTransform::OnAfterParentChange(bool keepWorldPlacement) {
    UiNode parent;
    if (keepWorldPlacement && havePlacement_ && Owner().Parent() && UiTree::NodeOf(*Owner().Parent(), parent)) {
        Vec2 parentScale = parent.transform.scale;
        // A zero scale cannot be divided out, so the value is then kept as it is.
        auto safeDiv = [](float a, float b) { return b != 0 ? a / b : a; };
        // World scale is the parent's times the local one: a world scale of 2 under a parent
        // scaled 4 needs 0.5. This must come before ownScale, which uses the new value.
        localScale_ = {safeDiv(worldScale_.x, parentScale.x), safeDiv(worldScale_.y, parentScale.y)};
        Vec2 pivotInParent = parent.transform.Inverse(worldPivot_);
        Vec2 ownScale{parentScale.x * localScale_.x, parentScale.y * localScale_.y};
        Vec2 size{safeDiv(worldSize_.x, ownScale.x), safeDiv(worldSize_.y, ownScale.y)};
        const Rect& p = parent.rect;
        Vec2 boxMin{p.x + anchorMin_.x * p.w, p.y + anchorMin_.y * p.h};
        Vec2 boxSize{(anchorMax_.x - anchorMin_.x) * p.w, (anchorMax_.y - anchorMin_.y) * p.h};
        // Inverts ComputeLayout's sums. A world width of 100 at own scale 2 is 50 units; over a 30
        // unit anchor box that leaves a sizeDelta of 20. The fields are written directly so that
        // Changed runs once, at the end.
        sizeDelta_ = size - boxSize;
        anchoredPosition_ = {pivotInParent.x - boxMin.x - pivot_.x * boxSize.x, pivotInParent.y - boxMin.y - pivot_.y * boxSize.y};
    }
    // The saved placement serves one move only; a later one must save its own.
    havePlacement_ = false;
    Changed();
}

}  // namespace clavis

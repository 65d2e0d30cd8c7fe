/*
 * Measures and places the children of a layout group. LayoutNow first fits the own height if asked
 * to, then calls the derived class's Place with the padded inner rect, and finally lets Changed
 * record what was laid out. Place can gather children with Items, query them with ChildWidth and
 * ChildHeight, share out room with Distribute and write the result with PlaceChild. Update repeats
 * this only when the watch and Changed both report a difference.
 */
#include "engine/ui/layout/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTree.h"
#include "engine/ui/layout/LayoutElement.h"

namespace clavis {

void LayoutGroup::Register(TypeRegistry& registry) {
    registry.Register<LayoutGroup>("LayoutGroup")
        .Field("padding", &LayoutGroup::padding_)
        .Field("spacing", &LayoutGroup::spacing_)
        .Field("fitHeight", &LayoutGroup::fitHeight_)
        .Field("fitHeightMargin", &LayoutGroup::fitHeightMargin_);
}

bool LayoutGroup::TakesPart(const GameObject& child) {
    // Without a RectTransform PlaceChild would have nothing to write to, so such a child must not
    // take up a slot.
    if (!child.ActiveSelf() || child.IsDestroyed() || !child.GetComponent<RectTransform>()) return false;
    const LayoutElement* element = child.GetComponent<LayoutElement>();
    return !(element && element->ignoreLayout);
}

namespace {

// The group that sizes a child: its own, or for a scroll area the group of its content.
const LayoutGroup* SizingGroup(const GameObject& child) {
    // An own group wins over a ScrollRect on the same object. Null sends the caller on to the
    // child's text or natural size.
    if (const LayoutGroup* group = child.GetComponent<LayoutGroup>()) return group;
    if (const ScrollRect* scroll = child.GetComponent<ScrollRect>())
        if (const RectTransform* content = scroll->GetContent()) return content->Owner().GetComponent<LayoutGroup>();
    return nullptr;
}

// Negative means unset, so 0 is a real override. Preferred is raised to min last: min 50 with
// preferred 30 ends as 50 and 50.
AxisSize Override(AxisSize size, float min, float preferred, float flexible) {
    if (min >= 0) size.min = min;
    if (preferred >= 0) size.preferred = preferred;
    if (flexible >= 0) size.flexible = flexible;
    size.preferred = std::max(size.preferred, size.min);
    return size;
}

}  // namespace

// Remembers the sizeDelta seen at the first query, because PlaceChild overwrites it and a later
// read would return the group's own result as the child's wish. Negative components count as 0.
Vec2 LayoutGroup::NaturalSize(const GameObject& child) const {
    auto it = naturalSizes_.find(&child);
    if (it != naturalSizes_.end() && it->second.object.lock().get() == &child) return it->second.size;
    const RectTransform* rt = child.GetComponent<RectTransform>();
    Vec2 size = rt ? Vec2{std::max(0.0f, rt->GetSizeDelta().x), std::max(0.0f, rt->GetSizeDelta().y)} : Vec2{};
    naturalSizes_[&child] = {child.weak_from_this(), size};
    return size;
}

AxisSize LayoutGroup::WidestChild() const {
    AxisSize total;
    for (GameObject* item : Items()) {
        AxisSize w = ChildWidth(*item);
        total.min = std::max(total.min, w.min);
        total.preferred = std::max(total.preferred, w.preferred);
        total.flexible = std::max(total.flexible, w.flexible);
    }
    total.min += PadX();
    total.preferred += PadX();
    return total;
}

AxisSize LayoutGroup::ChildWidth(const GameObject& child) const {
    AxisSize size;
    if (const LayoutGroup* group = SizingGroup(child))
        size = group->Width();
    else
        size.min = size.preferred = NaturalSize(child).x;
    const LayoutElement* e = child.GetComponent<LayoutElement>();
    return e ? Override(size, e->minWidth, e->preferredWidth, e->flexibleWidth) : size;
}

AxisSize LayoutGroup::ChildHeight(const GameObject& child, float width) const {
    AxisSize size;
    const LayoutElement* e = child.GetComponent<LayoutElement>();
    // Text is measured only with fitText set, and a sizing group takes precedence over it.
    // Explicit LayoutElement values override either.
    const Text* text = e && e->fitText ? child.GetComponent<Text>() : nullptr;
    if (const LayoutGroup* group = SizingGroup(child))
        size.min = size.preferred = group->HeightFor(width);
    else if (text)
        size.min = size.preferred = text->HeightForWidth(width);
    else
        size.min = size.preferred = NaturalSize(child).y;
    return e ? Override(size, e->minHeight, e->preferredHeight, e->flexibleHeight) : size;
}

std::vector<float> LayoutGroup::Distribute(const std::vector<AxisSize>& items, float available, float gap) {
    std::vector<float> sizes(items.size());
    if (items.empty()) return sizes;
    // Only the gaps between items count, hence size - 1; the empty list has returned already, as
    // the unsigned subtraction would wrap.
    float room = available - gap * float(items.size() - 1);
    float sumMin = 0, sumPreferred = 0, sumFlexible = 0;
    for (const AxisSize& item : items) {
        sumMin += item.min;
        sumPreferred += item.preferred;
        sumFlexible += item.flexible;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const AxisSize& item = items[i];
        if (room >= sumPreferred) {
            // With two items preferring 100, room 220 and flexible shares 1 and 0, the sizes are
            // 120 and 100. Without flexible shares the extra room stays unused.
            float extra = sumFlexible > 0 ? (room - sumPreferred) * item.flexible / sumFlexible : 0;
            sizes[i] = item.preferred + extra;
        } else if (room > sumMin && sumPreferred > sumMin) {
            // All items give way by the same fraction of their slack: two items with min 50 and
            // preferred 100 in room 150 get t = 0.5, so 75 each.
            float t = (room - sumMin) / (sumPreferred - sumMin);
            sizes[i] = item.min + t * (item.preferred - item.min);
        } else {
            // Too little room even for the minimums: items keep them and run past the available
            // length.
            sizes[i] = item.min;
        }
    }
    return sizes;
}

std::vector<GameObject*> LayoutGroup::Items() const {
    std::vector<GameObject*> items;
    for (const auto& child : Owner().Children())
        if (TakesPart(*child)) items.push_back(child.get());
    return items;
}

void LayoutGroup::PlaceChild(GameObject& child, const Rect& target) const {
    RectTransform* rt = child.GetComponent<RectTransform>();
    if (!rt) return;
    UiNode node;
    if (!UiTree::NodeOf(Owner(), node)) return;
    // Anchored at the own rect's top-left corner, so the position is from there.
    Vec2 pivot = rt->GetPivot();
    rt->SetAnchors({0, 0}, {0, 0});
    rt->SetSizeDelta({target.w, target.h});
    // The anchored position is that of the pivot, so the pivot's share of the size is added.
    // Target x 20, width 100, pivot 0.5 and an own rect starting at -50 give 20 + 50 + 50 = 120.
    rt->SetAnchoredPosition({target.x - node.rect.x + pivot.x * target.w, target.y - node.rect.y + pivot.y * target.h});
}

// Tests and records in one go: after it returns true, a second call returns false until something
// changes again.
bool LayoutGroup::Changed() {
    UiNode node, parent;
    if (!UiTree::NodeOf(Owner(), node)) return false;
    if (Owner().Parent() && UiTree::NodeOf(*Owner().Parent(), parent)) {
        if (!(parent.rect == lastParentRect_)) {
            lastParentRect_ = parent.rect;
            // Makes the comparison below fail even if the own rect stayed the same, since a fitted
            // height can depend on the parent's height.
            lastRect_ = {-1, -1, -1, -1};
        }
    }
    std::vector<GameObject*> items = Items();
    // The size check comes first so that std::equal cannot read past lastItems_. A mere change of
    // order also counts as a difference.
    bool same = node.rect == lastRect_ && items.size() == lastItems_.size() &&
                std::equal(items.begin(), items.end(), lastItems_.begin());
    if (same) return false;
    lastRect_ = node.rect;
    lastItems_.assign(items.begin(), items.end());
    return true;
}

void LayoutGroup::LayoutNow() {
    if (fitHeight_) {
        RectTransform* rt = Owner().GetComponent<RectTransform>();
        UiNode node, parent;
        if (rt && UiTree::NodeOf(Owner(), node) && Owner().Parent() && UiTree::NodeOf(*Owner().Parent(), parent)) {
            float height = HeightFor(node.rect.w);
            // With a parent 600 high and a margin of 100, the height stops at 500.
            if (fitHeightMargin_ >= 0) height = std::min(height, std::max(0.0f, parent.rect.h - fitHeightMargin_));
            // sizeDelta is measured from the span between the anchors; with equal anchors that
            // span is 0 and sizeDelta y is the height itself.
            float anchored = (rt->GetAnchorMax().y - rt->GetAnchorMin().y) * parent.rect.h;
            // Differences up to 0.01 are treated as rounding and do not make the group above lay
            // out again.
            bool resized = std::abs(node.rect.h - height) > 0.01f;
            rt->SetSizeDelta({rt->GetSizeDelta().x, height - anchored});
            // A group above that places this object makes room for the new height
            // now (a bar that grew a row: the rest moves down under it).
            if (resized && TakesPart(Owner()))
                if (auto* above = Owner().Parent()->GetComponent<LayoutGroup>(); above && above->IsActiveAndEnabled()) above->LayoutNow();
        }
    }
    // Placed anew, because the height set above, or the group above laying out, may have changed
    // the own rect.
    UiNode node;
    if (!UiTree::NodeOf(Owner(), node)) return;
    const Rect& r = node.rect;
    Place({r.x + PadLeft(), r.y + PadTop(), std::max(0.0f, r.w - PadX()), std::max(0.0f, r.h - PadY())});
    Changed();  // remember what was laid out
}

void LayoutGroup::OnEnable() { LayoutNow(); }

void LayoutGroup::Update() {
    // The watch is asked first, so the tree lookups in Changed run only when it reports something.
    // LayoutNow records the state again afterwards, as fitHeight may alter the own rect meanwhile.
    if (watch_.Changed(*this) && Changed()) LayoutNow();
}

}  // namespace clavis

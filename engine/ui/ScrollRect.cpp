#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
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

void ScrollRect::MoveContentTo(Vec2 target) {
    RectTransform* content = content_.Get();
    UiNode contentNode, viewNode;
    const GameObject& viewObject = viewport_.Get() ? viewport_.Get()->Owner() : Owner();
    if (!content || !UiTree::NodeOf(content->Owner(), contentNode) || !UiTree::NodeOf(viewObject, viewNode)) return;
    UiNode parent;
    Vec2 scale{1, 1};
    if (content->Owner().Parent() && UiTree::NodeOf(*content->Owner().Parent(), parent)) scale = parent.transform.scale;

    Vec2 current = content->GetAnchoredPosition();
    // Where the content would be, in canvas units, and how far it may go.
    auto clampAxis = [](float start, float size, float viewStart, float viewSize) {
        if (size <= viewSize) return viewStart;
        return std::clamp(start, viewStart + viewSize - size, viewStart);
    };
    const Rect& c = contentNode.worldRect;
    const Rect& v = viewNode.worldRect;
    if (horizontal_ && scale.x != 0) {
        float x = c.x + (target.x - current.x) * scale.x;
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
}

}  // namespace clavis

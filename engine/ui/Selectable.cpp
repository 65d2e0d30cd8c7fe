/*
 * Tracks how many pointers press and hover over a control, and shows its state as a tint on a
 * target graphic. Each pointer event changes a count and then calls UpdateTint, which picks one
 * colour from the current state. Focus is kept apart from the tint: SetFocus marks the area around
 * the control for repainting, and Bounds and Draw describe a ring just outside its rect.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Painter.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void Selectable::Register(TypeRegistry& registry) {
    registry.Register<Selectable>("Selectable")
        .Field("interactable", &Selectable::interactable_)
        .Field("targetGraphic", &Selectable::targetGraphic_)
        .Field("pressedTint", &Selectable::pressedTint_)
        .Field("hoverTint", &Selectable::hoverTint_)
        .Field("disabledTint", &Selectable::disabledTint_)
        .Field("focusColor", &Selectable::focusColor_)
        .ReadOnly<bool>("focused", [](const Selectable& s) { return s.focused_; });
}

void Selectable::SetInteractable(bool interactable) {
    if (interactable == interactable_) return;
    interactable_ = interactable;
    // Presses in progress are dropped, so the control does not look pressed when it is enabled
    // again. Their later releases are harmless because the count stops at 0.
    if (!interactable_) pressCount_ = 0;
    UpdateTint();
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    targetGraphic_ = graphic ? Ref<Graphic>(std::static_pointer_cast<Graphic>(graphic->shared_from_this())) : Ref<Graphic>();
    UpdateTint();
}

void Selectable::UpdateTint() {
    Graphic* graphic = targetGraphic_.Get();
    if (!graphic) return;
    // The order decides when several states hold: disabled wins over pressed, and pressed over
    // hover. White is the tint when none applies.
    if (!interactable_)
        graphic->SetTint(disabledTint_);
    else if (IsPressed())
        graphic->SetTint(pressedTint_);
    else if (hoverCount_ > 0)
        graphic->SetTint(hoverTint_);
    else
        graphic->SetTint(Color::White());
}

void Selectable::OnPointerDown(const PointerEventData&) {
    // A count and not a flag, since several pointers can be down at once: with two fingers down,
    // lifting one leaves 1.
    ++pressCount_;
    UpdateTint();
}

void Selectable::OnPointerUp(const PointerEventData&) {
    pressCount_ = std::max(0, pressCount_ - 1);
    UpdateTint();
}

void Selectable::OnPointerCancel(const PointerEventData&) {
    pressCount_ = std::max(0, pressCount_ - 1);
    UpdateTint();
}

void Selectable::OnPointerEnter(const PointerEventData&) {
    ++hoverCount_;
    UpdateTint();
}

void Selectable::OnPointerExit(const PointerEventData&) {
    hoverCount_ = std::max(0, hoverCount_ - 1);
    UpdateTint();
}

namespace {
// The focus ring: this many canvas units wide, just outside the control's rect.
constexpr float kRingWidth = 3;
}  // namespace

void Selectable::SetFocus(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    UiNode node;
    // The marked area reaches 6 canvas units out, twice the ring's width, which leaves room for
    // Draw rounding the ring to whole pixels.
    if (UiTree::NodeOf(Owner(), node)) node.canvas->MarkDirty(node.worldRect.Expand(2 * kRingWidth * node.transform.scale.y));
}

Rect Selectable::Bounds(Painter&, const DrawArea& area) const {
    return area.box.Empty() ? Rect{} : area.box.Expand(kRingWidth * area.pixelsPerUnit);
}

void Selectable::Draw(Painter& painter, const DrawArea& area) const {
    // Whole pixels keep the edges sharp, and the minimum of 1 keeps the ring visible at small
    // scales. At 1.5 pixels per unit, 4.5 becomes 5.
    float w = std::max(1.0f, std::round(kRingWidth * area.pixelsPerUnit));
    Rect r = area.box.Expand(w);
    painter.FillRect({r.x, r.y, r.w, w}, 0, CornerSet::All, focusColor_, focusColor_);
    painter.FillRect({r.x, r.Bottom() - w, r.w, w}, 0, CornerSet::All, focusColor_, focusColor_);
    // The side strips leave out the corners that the top and bottom strips cover. Painted twice, a
    // translucent focus colour would be stronger there.
    painter.FillRect({r.x, r.y + w, w, r.h - 2 * w}, 0, CornerSet::All, focusColor_, focusColor_);
    painter.FillRect({r.Right() - w, r.y + w, w, r.h - 2 * w}, 0, CornerSet::All, focusColor_, focusColor_);
}

void Selectable::OnEnable() { UpdateTint(); }

void Selectable::OnDisable() {
    SetFocus(false);
    // Counts start from zero on the next enable, even if a release or exit never arrives while the
    // control is disabled.
    pressCount_ = 0;
    hoverCount_ = 0;
    UpdateTint();
}

}  // namespace clavis

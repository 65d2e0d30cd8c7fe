/*
 * Combines a graphic's colour with its run-time tint, and marks the area it covers on its canvas
 * when either changes or the graphic is enabled or disabled.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void Graphic::Register(TypeRegistry& registry) {
    registry.Register<Graphic>("Graphic")
        .Field("color", &Graphic::color_)
        .Field("raycastTarget", &Graphic::raycastTarget_);
}

void Graphic::SetColor(const Color& color) {
    if (color == color_) return;
    color_ = color;
    // While disabled nothing is marked; OnEnable marks the area once the graphic comes back.
    if (IsActiveAndEnabled()) MarkDirty();
}

void Graphic::SetTint(const Color& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    if (IsActiveAndEnabled()) MarkDirty();
}

Color Graphic::DrawColor() const {
    auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return {c(color_.r * tint_.r), c(color_.g * tint_.g), c(color_.b * tint_.b), c(color_.a * tint_.a)};
}

void Graphic::OnEnable() { MarkDirty(); }
void Graphic::OnDisable() { MarkDirty(); }

void Graphic::MarkDirty() {
    UiNode node;
    if (!UiTree::NodeOf(Owner(), node)) return;
    // Only the part inside the clip can show, so a clipped node marks just that overlap.
    Rect area = node.clipped ? node.worldRect.Intersect(node.clip) : node.worldRect;
    node.canvas->MarkDirty(area);
}

}  // namespace clavis

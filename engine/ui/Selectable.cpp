#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphic.h"

namespace clavis {

void Selectable::Register(TypeRegistry& registry) {
    registry.Register<Selectable>("Selectable")
        .Field("interactable", &Selectable::interactable_)
        .Field("targetGraphic", &Selectable::targetGraphic_)
        .Field("pressedTint", &Selectable::pressedTint_)
        .Field("hoverTint", &Selectable::hoverTint_)
        .Field("disabledTint", &Selectable::disabledTint_);
}

void Selectable::SetInteractable(bool interactable) {
    if (interactable == interactable_) return;
    interactable_ = interactable;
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

void Selectable::OnEnable() { UpdateTint(); }

void Selectable::OnDisable() {
    pressCount_ = 0;
    hoverCount_ = 0;
    UpdateTint();
}

}  // namespace clavis

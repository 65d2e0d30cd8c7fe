#include "engine/ui/Button.h"

#include "engine/core/TypeRegistry.h"

namespace clavis {

void Button::Register(TypeRegistry& registry) {
    registry.Register<Button>("Button").Inherit<Selectable>(registry).Field("onClick", &Button::onClick_).Operation("Click", &Button::Click);
}

void Button::Click() {
    if (!interactable_ || !IsActiveAndEnabled()) return;
    onClick_.Invoke();
    auto listeners = listeners_;  // a listener may add listeners or destroy the button
    for (auto& listener : listeners) listener();
}

void Button::OnPointerClick(const PointerEventData&) { Click(); }

}  // namespace clavis

/*
 * Pointer clicks, submits and calls from code all go through Click, which does nothing unless the
 * button is interactable, active and enabled.
 */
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
    for (auto& [id, listener] : listeners) listener();
}

int Button::AddListener(std::function<void()> listener) {
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

// An unknown id removes nothing. A listener removed during a click is still called in that click,
// which runs over a copy.
void Button::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Button::OnPointerClick(const PointerEventData&) { Click(); }

}  // namespace clavis

/*
 * Turns each modal outcome into two calls, first the binding from data and then the listener set
 * by code, and enters or leaves the event system's modals as the component is enabled or disabled.
 */
#include "engine/ui/Modal.h"

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/EventSystem.h"

namespace clavis {

void Modal::Register(TypeRegistry& registry) {
    registry.Register<Modal>("Modal")
        .Field("onOutsidePress", &Modal::onOutsidePress_)
        .Field("onSubmit", &Modal::onSubmit_)
        .Field("onCancel", &Modal::onCancel_);
}

void Modal::OutsidePress() {
    onOutsidePress_.Invoke();
    // Calls a copy, so the function stays alive while it runs even if it replaces the listener.
    if (auto listener = outsideListener_) listener();
}

void Modal::Cancel() {
    onCancel_.Invoke();
    if (auto listener = cancelListener_) listener();
}

void Modal::Submit() {
    onSubmit_.Invoke();
    if (auto listener = submitListener_) listener();
}

void Modal::OnEnable() {
    if (auto* events = GetScene().Service<EventSystem>()) events->PushModal(*this);
}

void Modal::OnDisable() {
    if (auto* events = GetScene().Service<EventSystem>()) events->RemoveModal(*this);
}

}  // namespace clavis

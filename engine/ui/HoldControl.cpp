/*
 * Keeps the list of pointers on a control and turns it into single events: onPress runs when the
 * list gets its first pointer, onRelease when it becomes empty.
 */
#include "engine/ui/HoldControl.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"

namespace clavis {

void HoldControl::Register(TypeRegistry& registry) {
    registry.Register<HoldControl>("HoldControl")
        .Field("onPress", &HoldControl::onPress_)
        .Field("onRelease", &HoldControl::onRelease_)
        .Field("group", &HoldControl::group_)
        .Field("interactable", &HoldControl::interactable_);
}

void HoldControl::SetInteractable(bool interactable) {
    interactable_ = interactable;
    if (!interactable_) LetGoAll();
}

void HoldControl::Hold(int pointerId, Contact contact) {
    if (std::find(holders_.begin(), holders_.end(), pointerId) != holders_.end()) return;
    holders_.push_back(pointerId);
    if (holders_.size() != 1) return;
    // Stored before onPress runs, so its handler reads this press's contact.
    pressContact_ = contact;
    onPress_.Invoke();
}

void HoldControl::LetGo(int pointerId) {
    auto it = std::find(holders_.begin(), holders_.end(), pointerId);
    if (it == holders_.end()) return;
    holders_.erase(it);
    if (holders_.empty()) onRelease_.Invoke();
}

void HoldControl::LetGoAll() {
    if (holders_.empty()) return;
    // Cleared before the event, so a handler that disables the control finds no holders and
    // onRelease does not run twice.
    holders_.clear();
    onRelease_.Invoke();
}

void HoldControl::OnDisable() { LetGoAll(); }

}  // namespace clavis

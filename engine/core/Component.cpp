/*
 * Forwards a component's requests to the scene of its owner, which keeps the routines and delayed
 * calls. Routine and Invoke calls pass the component along, so the scene knows whose they are.
 * These calls need an owner, because GetScene dereferences owner_ unchecked.
 */
#include "engine/core/Component.h"

#include "engine/core/Scene.h"

namespace clavis {

Scene& Component::GetScene() const { return owner_->GetScene(); }

// Setting the same value again notifies nobody. Before the component has an owner, only the flag
// changes.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_) GetScene().OnComponentEnabledChanged(*this);
}

bool Component::IsActiveAndEnabled() const { return enabled_ && owner_ && owner_->ActiveInHierarchy() && !destroyed_; }

void Component::StartRoutine(std::string name, Routine routine) { GetScene().StartRoutine(*this, std::move(name), std::move(routine)); }

void Component::StopRoutine(std::string_view name) { GetScene().StopRoutine(*this, name); }

void Component::StopAllRoutines() { GetScene().StopAllRoutines(*this); }

void Component::Invoke(std::string operation, float seconds) { GetScene().Invoke(*this, std::move(operation), seconds); }

void Component::RequestFrame(float seconds) { GetScene().RequestFrame(seconds); }

float Component::DeltaTime() const { return GetScene().Time().deltaTime; }

}  // namespace clavis

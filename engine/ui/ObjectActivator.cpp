/*
 * Offers the owner's active switch as two named operations for bindings; it keeps no state, and
 * each call goes straight to SetActive on its own object.
 */
#include "engine/ui/ObjectActivator.h"

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"

namespace clavis {

void ObjectActivator::Register(TypeRegistry& registry) {
    registry.Register<ObjectActivator>("ObjectActivator")
        .Operation("Activate", &ObjectActivator::Activate)
        .Operation("Deactivate", &ObjectActivator::Deactivate);
}

void ObjectActivator::Activate() { Owner().SetActive(true); }
void ObjectActivator::Deactivate() { Owner().SetActive(false); }

}  // namespace clavis

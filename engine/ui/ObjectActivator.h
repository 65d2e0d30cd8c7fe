#pragma once
#include "engine/core/Component.h"

namespace clavis {

class TypeRegistry;

// Lets controls switch its object on and off through bindings
// ({"target": "/Canvas/Panels/About", "method": "ObjectActivator.Activate"}). The
// operations work while the object is inactive too: a binding reaches a component
// whether or not its object is active.
class ObjectActivator : public Component {
public:
    static void Register(TypeRegistry& registry);
    void Activate();
    void Deactivate();
};

}  // namespace clavis

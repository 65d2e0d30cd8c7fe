#pragma once
#include "engine/core/Component.h"

namespace clavis {

class TypeRegistry;

// Clips the drawing and the hit-testing of the object's children to its rect
// (a scroll view's viewport).
class RectMask : public Component {
public:
    static void Register(TypeRegistry& registry);
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace clavis

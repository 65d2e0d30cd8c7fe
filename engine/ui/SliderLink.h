#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class Slider;
class TypeRegistry;

// Keeps the slider on its object at the value of another slider, so that one value
// can be set from two places. Bind Push to this slider's onValueChanged: it gives
// `other` the value, and `other` notifies its own listeners (which act on it).
// Bind Pull to `other`'s onValueChanged: this slider follows quietly.
class SliderLink : public Component {
public:
    static void Register(TypeRegistry& registry);
    void Start() override;
    void Push();
    void Pull();

private:
    Slider* Own();
    Ref<Slider> other;
};

}  // namespace clavis

#include "engine/ui/SliderLink.h"

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Slider.h"

namespace clavis {

void SliderLink::Register(TypeRegistry& registry) {
    registry.Register<SliderLink>("SliderLink")
        .Field("other", &SliderLink::other)
        .Operation("Push", &SliderLink::Push)
        .Operation("Pull", &SliderLink::Pull);
}

Slider* SliderLink::Own() { return GetComponent<Slider>(); }

// The two may start apart in a scene; the other one's value holds.
void SliderLink::Start() { Pull(); }

void SliderLink::Push() {
    Slider* own = Own();
    if (Slider* target = other.Get(); own && target) target->SetValue(own->GetValue());
}

void SliderLink::Pull() {
    Slider* own = Own();
    if (Slider* source = other.Get(); own && source) own->SetValueWithoutNotify(source->GetValue());
}

}  // namespace clavis

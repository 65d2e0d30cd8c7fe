/*
 * Tells whether an escape action may run at this moment; the caller tests Applies on its
 * candidates and then calls Run on the one it picks.
 */
#include "engine/ui/EscapeAction.h"

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Toggle.h"

namespace clavis {

void EscapeAction::Register(TypeRegistry& registry) {
    registry.Register<EscapeAction>("EscapeAction")
        .Field("onEscape", &EscapeAction::onEscape_)
        .Field("whileOn", &EscapeAction::whileOn_);
}

bool EscapeAction::Applies() const {
    if (!IsActiveAndEnabled()) return false;
    const Toggle* toggle = whileOn_.Get();
    return !toggle || toggle->IsOn();
}

}  // namespace clavis

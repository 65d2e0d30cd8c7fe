/*
 * Closes a panel in two steps: ClosePanels fires a trigger on the Animator of the same object, and
 * DisablePanel deactivates the panel after a delay of closeValue.
 */
#include "ui/popups/CloseAnimationPanels.h"

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Animator.h"

namespace clavis {

void CloseAnimationPanels::Register(TypeRegistry& registry) {
    registry.Register<CloseAnimationPanels>("CloseAnimationPanels")
        .Field("animPanel", &CloseAnimationPanels::animPanel)
        .Field("animSlideTrigger", &CloseAnimationPanels::animSlideTrigger)
        .Field("closeValue", &CloseAnimationPanels::closeValue)
        .Operation("ClosePanels", &CloseAnimationPanels::ClosePanels)
        // Registered so that the delayed call can find it by its name.
        .Operation("DisablePanel", &CloseAnimationPanels::DisablePanel);
}

void CloseAnimationPanels::ClosePanels() {
    Animator* animator = GetComponent<Animator>();
    if (!animator)
        Log::Warning(Owner().Path() + ": CloseAnimationPanels has no Animator beside it");
    else if (!animator->SetTrigger(animSlideTrigger))
        Log::Warning(Owner().Path() + ": the animator has no trigger \"" + animSlideTrigger + "\"");
    // Runs even when the animator or trigger is missing, so the panel still gets disabled. The
    // name must match the one given in Register.
    Invoke("DisablePanel", closeValue);
}

void CloseAnimationPanels::DisablePanel() {
    // With no panel to be had from the reference, nothing happens.
    if (GameObject* panel = animPanel.Get()) panel->SetActive(false);
}

}  // namespace clavis

/*
 * Makes the pop-up components known to a type registry by passing it to each component's own
 * Register function, so names and fields stay defined beside their classes.
 */
#include "ui/popups/PopUpTypes.h"

#include "ui/popups/CloseAnimationPanels.h"
#include "ui/popups/TMPLinkScript.h"
#include "ui/popups/UniversalCalendarDay.h"
#include "ui/popups/UniversalCalendarPopUp.h"
#include "ui/popups/UniversalDialogueInputPopUp.h"
#include "ui/popups/UniversalDropDownTypes.h"
#include "ui/popups/UniversalLoading.h"
#include "ui/popups/UniversalPopUpTestScript.h"

namespace clavis {

// Nothing is discovered automatically: a new component needs its own call added here.
void RegisterPopUpTypes(TypeRegistry& registry) {
    UniversalLoading::Register(registry);
    UniversalDialogueInputPopUp::Register(registry);
    UniversalCalendarDay::Register(registry);
    UniversalCalendarPopUp::Register(registry);
    UIUtil::UniversalDropDownTypes::Register(registry);
    CloseAnimationPanels::Register(registry);
    TMPLinkScript::Register(registry);
    UniversalPopUpTestScript::Register(registry);
}

}  // namespace clavis

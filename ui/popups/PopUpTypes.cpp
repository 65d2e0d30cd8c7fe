#include "ui/popups/PopUpTypes.h"

#include "ui/popups/UniversalCalendarDay.h"
#include "ui/popups/UniversalCalendarPopUp.h"
#include "ui/popups/UniversalDialogueInputPopUp.h"
#include "ui/popups/UniversalLoading.h"

namespace clavis {

void RegisterPopUpTypes(TypeRegistry& registry) {
    UniversalLoading::Register(registry);
    UniversalDialogueInputPopUp::Register(registry);
    UniversalCalendarDay::Register(registry);
    UniversalCalendarPopUp::Register(registry);
}

}  // namespace clavis

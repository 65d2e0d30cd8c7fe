#include "app/AppTypes.h"

#include "app/AnalyticsStart.h"
#include "app/AppManagerScript.h"
#include "app/StoredChoiceScript.h"
#include "keyboard/ActiveKeyManagerScript.h"
#include "keyboard/KeyScript.h"
#include "midi/MidiPlayScript.h"
#include "sound/DrumManagerScript.h"
#include "ui/popups/CloseAnimationPanels.h"
#include "ui/popups/TMPLinkScript.h"
#include "ui/popups/UniversalDropDownTypes.h"

namespace clavis {

void RegisterAppTypes(TypeRegistry& registry) {
    AppManagerScript::Register(registry);
    AnalyticsStart::Register(registry);
    StoredChoiceScript::Register(registry);
    KeyScript::Register(registry);
    ActiveKeyManagerScript::Register(registry);
    MidiPlayScript::Register(registry);
    DrumManagerScript::Register(registry);
    UIUtil::UniversalDropDownTypes::Register(registry);
    CloseAnimationPanels::Register(registry);
    TMPLinkScript::Register(registry);
}

}  // namespace clavis

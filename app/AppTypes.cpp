/*
 * Passes one type registry to the registration function of each of the app's component types,
 * pop-ups included, so a single call makes them all known.
 */
#include "app/AppTypes.h"

#include "app/AboutPanelScript.h"
#include "app/AnalyticsStart.h"
#include "app/AppManagerScript.h"
#include "app/InstrumentLoadingScript.h"
#include "app/NoticeDialogueScript.h"
#include "app/StoredChoiceScript.h"
#include "keyboard/ActiveKeyManagerScript.h"
#include "keyboard/KeyScript.h"
#include "keyboard/KeyLabelOptionsScript.h"
#include "keyboard/KeyboardFeelScript.h"
#include "midi/MidiDeviceListScript.h"
#include "midi/MidiPlayScript.h"
#include "practice/FallingNotesView.h"
#include "practice/PracticeScript.h"
#include "sound/ChordFollowScript.h"
#include "sound/DrumManagerScript.h"
#include "sound/LoopIndicatorScript.h"
#include "ui/popups/PopUpTypes.h"

namespace clavis {

// A new component type needs its header included above and its Register call added here. The names
// of its fields and operations belong in the class's own Register, as in AppManagerScript, so this
// list stays free of such details.
void RegisterAppTypes(TypeRegistry& registry) {
    AppManagerScript::Register(registry);
    AnalyticsStart::Register(registry);
    AboutPanelScript::Register(registry);
    StoredChoiceScript::Register(registry);
    KeyScript::Register(registry);
    KeyboardFeelScript::Register(registry);
    KeyLabelOptionsScript::Register(registry);
    ActiveKeyManagerScript::Register(registry);
    MidiPlayScript::Register(registry);
    MidiDeviceListScript::Register(registry);
    DrumManagerScript::Register(registry);
    LoopIndicatorScript::Register(registry);
    practice::PracticeScript::Register(registry);
    practice::FallingNotesView::Register(registry);
    ChordFollowScript::Register(registry);
    // The pop-up types are registered as a group by one function.
    RegisterPopUpTypes(registry);
    InstrumentLoadingScript::Register(registry);
    NoticeDialogueScript::Register(registry);
}

}  // namespace clavis

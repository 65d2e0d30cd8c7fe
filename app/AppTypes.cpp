#include "app/AppTypes.h"

#include "app/AnalyticsStart.h"
#include "app/AppManagerScript.h"
#include "keyboard/ActiveKeyManagerScript.h"
#include "keyboard/KeyScript.h"
#include "midi/MidiPlayScript.h"
#include "sound/DrumManagerScript.h"

namespace clavis {

void RegisterAppTypes(TypeRegistry& registry) {
    AppManagerScript::Register(registry);
    AnalyticsStart::Register(registry);
    KeyScript::Register(registry);
    ActiveKeyManagerScript::Register(registry);
    MidiPlayScript::Register(registry);
    DrumManagerScript::Register(registry);
}

}  // namespace clavis

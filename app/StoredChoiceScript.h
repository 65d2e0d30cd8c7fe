#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class GameObject;
class Selectable;
class SettingsStore;
class Toggle;
class TypeRegistry;

// Shows a stored setting on the screen, from start-up on, whoever changed it:
//   toggles / values  element i of `toggles` shows "on" while the setting holds
//                     element i of `values` (a radio row of sustain buttons, the
//                     MIDI switch); none is on for any other value
//   note / noteAbove  the note object is shown while the setting is above
//                     `noteAbove` (beside a choice that this setting overrides)
//   overridden        optional: that choice's control, which is disabled (and
//                     dimmed) while the note shows
// It only shows: the toggles' handlers do not run, nothing is stored. It shows the
// setting at start and again whenever the settings say it changed.
class StoredChoiceScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;
    void OnDestroy() override;

private:
    void Show();

    std::string setting;
    std::vector<Ref<Toggle>> toggles;
    std::vector<int> values;
    Ref<GameObject> note;
    int noteAbove = 0;
    Ref<Selectable> overridden;

    bool shown_ = false;
    int shownValue_ = 0;
    uint64_t settingsSubscription_ = 0;
};

}  // namespace clavis

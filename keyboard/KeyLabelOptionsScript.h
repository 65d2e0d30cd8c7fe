#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class GameObject;
class SettingsStore;
class Text;
class TypeRegistry;

// Where am I on the keyboard: two stored options of the Keyboard panel.
//   "KeyOctaves" 1: the key labels carry their octave ("C4", "Do4"): element i of
//                `labels` shows element i of `octaveTexts`, else of `plainTexts`
//   "KeyHints"   1: each key shows the computer key that plays it (the objects of
//                `keyHints` are shown)
// Applied at start and whenever the settings say either changed, so a change made
// by another copy of the program shows too.
class KeyLabelOptionsScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;
    void OnDestroy() override;

    void OctaveNumbersOn();
    void OctaveNumbersOff();
    void ComputerKeysOn();
    void ComputerKeysOff();

private:
    SettingsStore* Settings() const;
    void Apply();

    std::vector<Ref<Text>> labels;
    std::vector<std::string> plainTexts;
    std::vector<std::string> octaveTexts;
    std::vector<Ref<GameObject>> keyHints;

    uint64_t settingsSubscription_ = 0;
    bool applied_ = false;
    int octaves_ = 0;
    int hints_ = 0;
};

}  // namespace clavis

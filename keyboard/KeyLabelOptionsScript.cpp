/*
 * Keeps the key labels and the computer-key hints in step with two stored settings. The four
 * operations only write a setting and call Apply, which reads both settings back and updates the
 * texts and hint objects. Start applies them once and subscribes to changes made elsewhere, and
 * OnDestroy ends that subscription.
 */
#include "keyboard/KeyLabelOptionsScript.h"

#include "settings/SettingKeys.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Text.h"

namespace clavis {

void KeyLabelOptionsScript::Register(TypeRegistry& registry) {
    registry.Register<KeyLabelOptionsScript>("KeyLabelOptionsScript")
        .Field("labels", &KeyLabelOptionsScript::labels)
        .Field("plainTexts", &KeyLabelOptionsScript::plainTexts)
        .Field("octaveTexts", &KeyLabelOptionsScript::octaveTexts)
        .Field("keyHints", &KeyLabelOptionsScript::keyHints)
        .Operation("OctaveNumbersOn", &KeyLabelOptionsScript::OctaveNumbersOn)
        .Operation("OctaveNumbersOff", &KeyLabelOptionsScript::OctaveNumbersOff)
        .Operation("ComputerKeysOn", &KeyLabelOptionsScript::ComputerKeysOn)
        .Operation("ComputerKeysOff", &KeyLabelOptionsScript::ComputerKeysOff);
}

SettingsStore* KeyLabelOptionsScript::Settings() const { return GetScene().Service<SettingsStore>(); }

void KeyLabelOptionsScript::Start() {
    Apply();
    if (SettingsStore* settings = Settings())
        settingsSubscription_ = settings->Changed().Subscribe([this](const SettingsStore::ChangedKeys& keys) {
            // Changes to other settings are ignored here.
            if (SettingsStore::Contains(keys, SettingKeys::kKeyOctaves) || SettingsStore::Contains(keys, SettingKeys::kKeyHints)) Apply();
        });
}

void KeyLabelOptionsScript::OnDestroy() {
    // The subscribed callback captures this, so it must not outlive the script.
    if (SettingsStore* settings = Settings()) settings->Changed().Unsubscribe(settingsSubscription_);
}

void KeyLabelOptionsScript::OctaveNumbersOn() {
    if (Settings()) Settings()->Store(SettingKeys::kKeyOctaves, 1);
    Apply();
}

void KeyLabelOptionsScript::OctaveNumbersOff() {
    if (Settings()) Settings()->Store(SettingKeys::kKeyOctaves, 0);
    Apply();
}

void KeyLabelOptionsScript::ComputerKeysOn() {
    if (Settings()) Settings()->Store(SettingKeys::kKeyHints, 1);
    Apply();
}

void KeyLabelOptionsScript::ComputerKeysOff() {
    if (Settings()) Settings()->Store(SettingKeys::kKeyHints, 0);
    Apply();
}

void KeyLabelOptionsScript::Apply() {
    SettingsStore* settings = Settings();
    if (!settings) return;
    // Only a stored 1 counts as on; a value such as 2 is treated as 0.
    int octaves = settings->GetInt(SettingKeys::kKeyOctaves) == 1 ? 1 : 0;
    int hints = settings->GetInt(SettingKeys::kKeyHints) == 1 ? 1 : 0;
    // Repeated calls with unchanged settings stop here, so an operation and the change
    // notification can both call Apply without redoing the work. applied_ lets the first call
    // through whatever octaves_ and hints_ hold.
    if (applied_ && octaves == octaves_ && hints == hints_) return;
    applied_ = true;
    octaves_ = octaves;
    hints_ = hints;
    const std::vector<std::string>& texts = octaves ? octaveTexts : plainTexts;
    // Labels beyond the end of the chosen list keep their present text.
    for (size_t i = 0; i < labels.size() && i < texts.size(); ++i)
        if (Text* label = labels[i].Get()) label->SetText(texts[i]);
    for (const Ref<GameObject>& hint : keyHints)
        if (GameObject* object = hint.Get()) object->SetActive(hints == 1);
}

}  // namespace clavis

/*
 * Mirrors one stored integer setting on a set of toggles, a note and a control. Show runs at start
 * and again when that setting changes; it reads the store and never writes to it.
 */
#include "app/StoredChoiceScript.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"

namespace clavis {

void StoredChoiceScript::Register(TypeRegistry& registry) {
    registry.Register<StoredChoiceScript>("StoredChoiceScript")
        .Field("setting", &StoredChoiceScript::setting)
        .Field("toggles", &StoredChoiceScript::toggles)
        .Field("values", &StoredChoiceScript::values)
        .Field("note", &StoredChoiceScript::note)
        .Field("noteAbove", &StoredChoiceScript::noteAbove)
        .Field("overridden", &StoredChoiceScript::overridden);
}

void StoredChoiceScript::Start() {
    Show();
    if (SettingsStore* settings = GetScene().Service<SettingsStore>(); settings && !setting.empty())
        settingsSubscription_ = settings->Changed().Subscribe([this](const SettingsStore::ChangedKeys& keys) {
            // Changes to other settings are ignored.
            if (SettingsStore::Contains(keys, setting)) Show();
        });
}

void StoredChoiceScript::OnDestroy() {
    if (SettingsStore* settings = GetScene().Service<SettingsStore>()) settings->Changed().Unsubscribe(settingsSubscription_);
}

void StoredChoiceScript::Show() {
    SettingsStore* settings = GetScene().Service<SettingsStore>();
    if (!settings || setting.empty()) return;
    int value = settings->GetInt(setting);
    // shown_ lets the first call through even if the stored value equals the initial shownValue_.
    if (shown_ && value == shownValue_) return;
    shown_ = true;
    shownValue_ = value;
    // With values 0, 1, 2 and a stored 1, only the second toggle is on. Toggles without a value go
    // off.
    for (size_t i = 0; i < toggles.size(); ++i)
        if (Toggle* toggle = toggles[i].Get()) toggle->SetIsOnWithoutNotify(i < values.size() && values[i] == value);
    // The two tests are opposites: with noteAbove 0, a stored 1 shows the note and disables the
    // control.
    if (GameObject* shownNote = note.Get()) shownNote->SetActive(value > noteAbove);
    if (Selectable* control = overridden.Get()) control->SetInteractable(value <= noteAbove);
}

}  // namespace clavis

#include "app/AppManagerScript.h"

#include "app/SettingKeys.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/platform/QuitRequest.h"
#include "engine/storage/SettingsStore.h"

namespace clavis {

void AppManagerScript::Register(TypeRegistry& registry) {
    registry.Register<AppManagerScript>("AppManagerScript")
        .Operation("MidiActive", &AppManagerScript::MidiActive)
        .Operation("MidiOff", &AppManagerScript::MidiOff)
        .Operation("AppClose", &AppManagerScript::AppClose);
}

SettingsStore& AppManagerScript::Settings() const { return *GetScene().Service<SettingsStore>(); }

void AppManagerScript::MidiActive() { Settings().SetInt(SettingKeys::kMidi, 1); }

void AppManagerScript::MidiOff() { Settings().SetInt(SettingKeys::kMidi, 0); }

void AppManagerScript::AppClose() {
    Settings().SetInt(SettingKeys::kMidi, 0);
    if (auto* quit = GetScene().Service<QuitRequest>()) quit->Request();
}

void AppManagerScript::OnApplicationQuit() { Settings().SetInt(SettingKeys::kMidi, 0); }

}  // namespace clavis

/*
 * Connects the panel's feel controls with the settings store in both directions. Start copies the
 * stored values into the controls, and afterwards each operation writes its choice back. Without a
 * store, or with a control that is not set, the step concerned does nothing.
 */
#include "keyboard/KeyboardFeelScript.h"

#include <algorithm>
#include <cmath>

#include "app/SettingKeys.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Slider.h"

namespace clavis {

void KeyboardFeelScript::Register(TypeRegistry& registry) {
    registry.Register<KeyboardFeelScript>("KeyboardFeelScript")
        .Field("velocityDropdown", &KeyboardFeelScript::velocityDropdown)
        .Field("transposeSlider", &KeyboardFeelScript::transposeSlider)
        .Operation("VelocityCurveSelect", &KeyboardFeelScript::VelocityCurveSelect)
        .Operation("SustainPedalOn", &KeyboardFeelScript::SustainPedalOn)
        .Operation("SustainPedalOff", &KeyboardFeelScript::SustainPedalOff)
        .Operation("MidiTransposeSet", &KeyboardFeelScript::MidiTransposeSet);
}

SettingsStore* KeyboardFeelScript::Settings() const { return GetScene().Service<SettingsStore>(); }

void KeyboardFeelScript::Start() {
    SettingsStore* settings = Settings();
    if (!settings) return;
    // The controls' handlers store what they are set to; the guard keeps that from
    // writing an older value over one another copy stored meanwhile.
    SettingsStore::WriteBackGuard restoring(*settings);
    // Passed on as stored, unlike the transpose below, which is limited first: a stored 5 puts the
    // slider at 2.
    if (Dropdown* dropdown = velocityDropdown.Get()) dropdown->SetValue(settings->GetInt(SettingKeys::kVelocityCurve));
    if (Slider* slider = transposeSlider.Get())
        slider->SetValue(static_cast<float>(std::clamp(settings->GetInt(SettingKeys::kMidiTranspose), -2, 2)));
}

void KeyboardFeelScript::VelocityCurveSelect() {
    if (Dropdown* dropdown = velocityDropdown.Get(); dropdown && Settings())
        Settings()->SetInt(SettingKeys::kVelocityCurve, dropdown->GetValue());
}

// The two pedal operations store fixed values instead of reading a control; the MIDI bridge takes
// exactly 1 as on.
void KeyboardFeelScript::SustainPedalOn() {
    if (Settings()) Settings()->SetInt(SettingKeys::kSustainPedal, 1);
}

void KeyboardFeelScript::SustainPedalOff() {
    if (Settings()) Settings()->SetInt(SettingKeys::kSustainPedal, 0);
}

void KeyboardFeelScript::MidiTransposeSet() {
    if (Slider* slider = transposeSlider.Get(); slider && Settings())
        Settings()->SetInt(SettingKeys::kMidiTranspose, std::clamp(static_cast<int>(std::lround(slider->GetValue())), -2, 2));
}

}  // namespace clavis

/*
 * Keeps a dropdown, a slider and three pairs of on/off operations in step with the settings store.
 * An operation writes its value with Store; Start and FollowSettings carry stored values back to
 * the two controls, both under a WriteBackGuard because setting a control can run its operation
 * again. The on/off pairs only write: nothing here reads their settings back. Start needs a store
 * to subscribe to later changes, and OnDestroy ends that subscription.
 */
#include "keyboard/KeyboardFeelScript.h"

#include <algorithm>
#include <cmath>

#include "settings/SettingKeys.h"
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
        .Operation("MidiTransposeSet", &KeyboardFeelScript::MidiTransposeSet)
        .Operation("TouchDynamicsOn", &KeyboardFeelScript::TouchDynamicsOn)
        .Operation("TouchDynamicsOff", &KeyboardFeelScript::TouchDynamicsOff)
        .Operation("SoftNotesDarkerOn", &KeyboardFeelScript::SoftNotesDarkerOn)
        .Operation("SoftNotesDarkerOff", &KeyboardFeelScript::SoftNotesDarkerOff);
}

SettingsStore* KeyboardFeelScript::Settings() const { return GetScene().Service<SettingsStore>(); }

void KeyboardFeelScript::Start() {
    SettingsStore* settings = Settings();
    if (!settings) return;
    // The controls' handlers store what they are set to; the guard keeps that from
    // writing an older value over one another copy stored meanwhile.
    SettingsStore::WriteBackGuard restoring(*settings);
    if (Dropdown* dropdown = velocityDropdown.Get()) dropdown->SetValue(settings->GetInt(SettingKeys::kVelocityCurve));
    // The slider shows a stored transpose outside its range at the nearest end, so 5 appears as 2;
    // the curve above goes to the dropdown unclamped.
    if (Slider* slider = transposeSlider.Get())
        slider->SetValue(static_cast<float>(std::clamp(settings->GetInt(SettingKeys::kMidiTranspose), -2, 2)));
    // The lambda holds this, so the subscription must not outlive the component; OnDestroy ends it
    // by this id.
    settingsSubscription_ = settings->Changed().Subscribe([this](const SettingsStore::ChangedKeys& keys) { FollowSettings(keys); });
}

void KeyboardFeelScript::OnDestroy() {
    if (SettingsStore* settings = Settings()) settings->Changed().Unsubscribe(settingsSubscription_);
}

// Reached only through the subscription, which Start makes only when there is a store; that is why
// Settings() is dereferenced without a test.
void KeyboardFeelScript::FollowSettings(const SettingsStore::ChangedKeys& keys) {
    // What another copy stored shows here too; the guard keeps the handlers'
    // write-back from putting anything older over it.
    SettingsStore& settings = *Settings();
    SettingsStore::WriteBackGuard following(settings);
    if (Dropdown* dropdown = velocityDropdown.Get(); dropdown && SettingsStore::Contains(keys, SettingKeys::kVelocityCurve)) {
        int value = settings.GetInt(SettingKeys::kVelocityCurve);
        // Set only on a difference, so a change that began at this dropdown does not set it a
        // second time.
        if (dropdown->GetValue() != value) dropdown->SetValue(value);
    }
    if (Slider* slider = transposeSlider.Get(); slider && SettingsStore::Contains(keys, SettingKeys::kMidiTranspose)) {
        // Clamped before the comparison: with 5 stored and the slider at 2 the two are equal, and
        // the slider is left alone.
        float value = static_cast<float>(std::clamp(settings.GetInt(SettingKeys::kMidiTranspose), -2, 2));
        if (slider->GetValue() != value) slider->SetValue(value);
    }
}

void KeyboardFeelScript::VelocityCurveSelect() {
    if (Dropdown* dropdown = velocityDropdown.Get(); dropdown && Settings())
        Settings()->Store(SettingKeys::kVelocityCurve, dropdown->GetValue());
}

void KeyboardFeelScript::SustainPedalOn() {
    if (Settings()) Settings()->Store(SettingKeys::kSustainPedal, 1);
}

void KeyboardFeelScript::SustainPedalOff() {
    if (Settings()) Settings()->Store(SettingKeys::kSustainPedal, 0);
}

void KeyboardFeelScript::MidiTransposeSet() {
    // Rounded to a whole octave first, halves away from zero: 1.4 stores 1, 1.5 stores 2 and -1.5
    // stores -2.
    if (Slider* slider = transposeSlider.Get(); slider && Settings())
        Settings()->Store(SettingKeys::kMidiTranspose, std::clamp(static_cast<int>(std::lround(slider->GetValue())), -2, 2));
}

void KeyboardFeelScript::TouchDynamicsOn() {
    if (Settings()) Settings()->Store(SettingKeys::kTouchDynamics, 1);
}

void KeyboardFeelScript::TouchDynamicsOff() {
    if (Settings()) Settings()->Store(SettingKeys::kTouchDynamics, 0);
}

void KeyboardFeelScript::SoftNotesDarkerOn() {
    if (Settings()) Settings()->Store(SettingKeys::kSoftNotesDarker, 1);
}

void KeyboardFeelScript::SoftNotesDarkerOff() {
    if (Settings()) Settings()->Store(SettingKeys::kSoftNotesDarker, 0);
}

}  // namespace clavis

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class Dropdown;
class SettingsStore;
class Slider;
class TypeRegistry;

// The Keyboard panel's feel options, stored as settings (the MIDI bridge and the
// keys read them at every note): velocity sensitivity ("VelocityCurve": the
// dropdown's option, 0 off), the sustain pedal ("SustainPedal": 1 on) and the MIDI
// transpose ("MidiTranspose": the slider's whole octaves, -2..2), dynamics from
// the screen ("TouchDynamics": 1 on) and soft notes darker ("SoftNotesDarker": 1
// on). At start-up the
// dropdown and the slider show what is stored; the switch shows it through a
// StoredChoiceScript.
class KeyboardFeelScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    // Restores the controls, and from then on they follow the stored values.
    void Start() override;
    void OnDestroy() override;

    void VelocityCurveSelect();
    void SustainPedalOn();
    void SustainPedalOff();
    void MidiTransposeSet();
    void TouchDynamicsOn();
    void TouchDynamicsOff();
    void SoftNotesDarkerOn();
    void SoftNotesDarkerOff();

private:
    SettingsStore* Settings() const;
    void FollowSettings(const std::vector<std::string>& keys);

    Ref<Dropdown> velocityDropdown;
    Ref<Slider> transposeSlider;
    uint64_t settingsSubscription_ = 0;
};

}  // namespace clavis

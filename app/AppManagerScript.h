#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Types.h"
#include "engine/storage/SettingsStore.h"

namespace clavis {

namespace audio {
class Mixer;
}
class Dropdown;
class Image;
class RectTransform;
class Slider;
class Toggle;
class TypeRegistry;

// The application shell: the MIDI switch and closing; the key labels, colour
// schemes, pressed colour and zoom with the start-up that restores them; and the
// mixer and sustain controls. Its public operations are called by the controls of
// the screen and read their controls themselves.
class AppManagerScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    // MIDI switch and closing.
    void MidiActive();
    void MidiOff();
    void AppClose();

    // The record switch: the output to a WAV file and the keys to a MIDI file, both
    // in the recordings folder ($XDG_MUSIC_DIR/Clavis), named by date and time. The
    // switch goes back off when recording cannot start, or stops by itself (a full
    // disk); one notice tells how the recording goes.
    void RecordOn();
    void RecordOff();

    // Key labels, colours and zoom.
    void KeyNameSelect();
    void KeyColored();
    void KeyColor();
    void KeyMagnif();

    // Mixer and sustain controls.
    void DrumBPM();
    void SustainMode(int mode);
    void DrumVolume();
    void InstrumentDelay2On();
    void InstrumentDelay2Off();
    void InstrumentVolume();
    void InstrumentFlangeOn();
    void InstrumentFlangeOff();
    void InstrumentReverbOn();
    void InstrumentReverbOff();
    void InstrumentDelayOn();
    void InstrumentDelayOff();

    // The start-up: fills the label groups by tag, shows the stored labels and sets
    // the three dropdowns to the stored values (their change handlers do the rest).
    // From then on the dropdowns follow the stored looks, whoever changes them.
    void Start() override;
    // The quit handling.
    void OnApplicationQuit() override;
    void OnDestroy() override;

    // 20 × log10(v) in single precision: the logarithm first, then the product.
    static float Decibels(float linear);

private:
    // A short message on screen (the notices), or the log without a window.
    void Tell(const std::string& text, bool warning = false);
    void ShowRecording(bool on);
    void RecordFailed(const std::string& why);
    void KeyNameLoad();
    void FollowSettings(const SettingsStore::ChangedKeys& keys);
    SettingsStore& Settings() const;
    void SetMixer(audio::Mixer* mixer, const char* parameter, float value);

    std::vector<Ref<Image>> keys;
    std::vector<Color> keyColored1;
    std::vector<Color> keyColored2;
    std::vector<Color> keyColored3;
    Color keyColorOnlyRed;
    Color keyColorOnlyGreen;
    Color keyColorOnlyBlue;
    Color keyColorOnlyPink;
    Ref<Dropdown> coloredDropdown;
    Ref<Dropdown> keyNameDropdown;
    Ref<Dropdown> keyColorDropdown;
    audio::Mixer* instrumentMixer = nullptr;
    audio::Mixer* drumMixer = nullptr;
    Ref<Slider> instrumentSlider;
    Ref<Slider> drumSlider;
    Ref<RectTransform> keysPanel;
    Ref<Slider> keySlider;
    Ref<Slider> bpmSlider;
    std::vector<Ref<GameObject>> drmText;
    std::vector<Ref<GameObject>> cde1Text;
    std::vector<Ref<GameObject>> cde2Text;
    std::vector<Ref<GameObject>> onlyDoText;
    std::vector<Ref<GameObject>> onlyCText;
    Ref<Toggle> recordSwitch;
    uint64_t failedSubscription_ = 0;
    uint64_t settingsSubscription_ = 0;
};

}  // namespace clavis

/*
 * Connects the screen's controls to the app's state. The operations registered here read their own
 * control, then store a setting, change the keys' looks, set a mixer parameter or drive the
 * recorder. Start collects the label objects by tag, applies the stored looks and then subscribes
 * to setting changes, so a choice stored elsewhere reaches the dropdowns through FollowSettings.
 * The recorder's failures come back through a second subscription, and OnDestroy ends both.
 */
#include "app/AppManagerScript.h"

#include <cmath>

#include "settings/SettingKeys.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/core/Log.h"
#include "engine/core/Notices.h"
#include "engine/audio/scene/AudioFieldCodecs.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/QuitRequest.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

namespace clavis {

namespace {
// The values the effect switches write (the reverb's run the other way: 0 is on).
constexpr float kReverbOn = 0.0f, kReverbOff = -10000.0f;
constexpr float kDelayOn = 1.0f, kDelayOff = 0.0f;
constexpr float kDelay2On = 0.6f, kDelay2Off = 0.0f;
constexpr float kFlangeOn = 1.0f, kFlangeOff = 0.0f;

// Keeps handles instead of raw pointers, so users of a group call Get() and check for null each
// time they need an object.
std::vector<Ref<GameObject>> ObjectsWithTag(Scene& scene, const char* tag) {
    std::vector<Ref<GameObject>> found;
    for (GameObject* object : scene.FindObjectsWithTag(tag)) found.push_back(object->Handle());
    return found;
}

// Callers may pass an index past the end of the group, because KeyNameLoad counts several groups
// by the size of one. Such an index is skipped, and so is a label whose object no longer exists.
void Show(const std::vector<Ref<GameObject>>& group, size_t index, bool shown) {
    if (index >= group.size()) return;
    if (GameObject* label = group[index].Get()) label->SetActive(shown);
}
}  // namespace

// The strings are the names the registry knows and are independent of the C++ members:
// "BPMSlider", for instance, fills bpmSlider. Whatever the five label fields ("DRMText" to
// "onlyCText") are given is replaced in Start by the objects found by tag.
void AppManagerScript::Register(TypeRegistry& registry) {
    registry.Register<AppManagerScript>("AppManagerScript")
        .Field("keys", &AppManagerScript::keys)
        .Field("keyColored1", &AppManagerScript::keyColored1)
        .Field("keyColored2", &AppManagerScript::keyColored2)
        .Field("keyColored3", &AppManagerScript::keyColored3)
        .Field("keyColorOnlyRed", &AppManagerScript::keyColorOnlyRed)
        .Field("keyColorOnlyGreen", &AppManagerScript::keyColorOnlyGreen)
        .Field("keyColorOnlyBlue", &AppManagerScript::keyColorOnlyBlue)
        .Field("keyColorOnlyPink", &AppManagerScript::keyColorOnlyPink)
        .Field("coloredDropdown", &AppManagerScript::coloredDropdown)
        .Field("keyNameDropdown", &AppManagerScript::keyNameDropdown)
        .Field("keyColorDropdown", &AppManagerScript::keyColorDropdown)
        .Field("instrumentMixer", &AppManagerScript::instrumentMixer)
        .Field("drumMixer", &AppManagerScript::drumMixer)
        .Field("instrumentSlider", &AppManagerScript::instrumentSlider)
        .Field("drumSlider", &AppManagerScript::drumSlider)
        .Field("keysPanel", &AppManagerScript::keysPanel)
        .Field("keySlider", &AppManagerScript::keySlider)
        .Field("BPMSlider", &AppManagerScript::bpmSlider)
        .Field("DRMText", &AppManagerScript::drmText)
        .Field("CDE1Text", &AppManagerScript::cde1Text)
        .Field("CDE2Text", &AppManagerScript::cde2Text)
        .Field("onlyDoText", &AppManagerScript::onlyDoText)
        .Field("onlyCText", &AppManagerScript::onlyCText)
        .Field("recordSwitch", &AppManagerScript::recordSwitch)
        .Operation("MidiActive", &AppManagerScript::MidiActive)
        .Operation("MidiOff", &AppManagerScript::MidiOff)
        .Operation("AppClose", &AppManagerScript::AppClose)
        .Operation("RecordOn", &AppManagerScript::RecordOn)
        .Operation("RecordOff", &AppManagerScript::RecordOff)
        .Operation("KeyNameSelect", &AppManagerScript::KeyNameSelect)
        .Operation("KeyColored", &AppManagerScript::KeyColored)
        .Operation("KeyColor", &AppManagerScript::KeyColor)
        .Operation("KeyMagnif", &AppManagerScript::KeyMagnif)
        .Operation("DrumBPM", &AppManagerScript::DrumBPM)
        .Operation("SustainMode", &AppManagerScript::SustainMode)
        .Operation("DrumVolume", &AppManagerScript::DrumVolume)
        .Operation("InstrumentDelay2On", &AppManagerScript::InstrumentDelay2On)
        .Operation("InstrumentDelay2Off", &AppManagerScript::InstrumentDelay2Off)
        .Operation("InstrumentVolume", &AppManagerScript::InstrumentVolume)
        .Operation("InstrumentFlangeOn", &AppManagerScript::InstrumentFlangeOn)
        .Operation("InstrumentFlangeOff", &AppManagerScript::InstrumentFlangeOff)
        .Operation("InstrumentReverbOn", &AppManagerScript::InstrumentReverbOn)
        .Operation("InstrumentReverbOff", &AppManagerScript::InstrumentReverbOff)
        .Operation("InstrumentDelayOn", &AppManagerScript::InstrumentDelayOn)
        .Operation("InstrumentDelayOff", &AppManagerScript::InstrumentDelayOff);
}

// Dereferences the service without a check, so the scene must hold a SettingsStore whenever a
// method using this runs. OnDestroy asks for the service itself and copes with its absence.
SettingsStore& AppManagerScript::Settings() const { return *GetScene().Service<SettingsStore>(); }

// --- MIDI switch and closing ---------------------------------------------------

void AppManagerScript::MidiActive() { Settings().Store(SettingKeys::kMidi, 1); }

void AppManagerScript::MidiOff() { Settings().Store(SettingKeys::kMidi, 0); }

// MIDI is stored as off before the quit is requested. In a scene without a QuitRequest service,
// that setting is the only thing that changes.
void AppManagerScript::AppClose() {
    Settings().Store(SettingKeys::kMidi, 0);
    if (auto* quit = GetScene().Service<QuitRequest>()) quit->Request();
}

// Without a Notices service the text goes to the log at info level, warnings included.
void AppManagerScript::Tell(const std::string& text, bool warning) {
    // One notice for the recording, replaced by each later word on it: "Recording
    // to ..." never outlives the take.
    if (Notices* notices = GetScene().Service<Notices>())
        notices->Post(text, warning ? Notices::Severity::Warning : Notices::Severity::Info, "recording");
    else
        Log::Info(text);
}

// Moves the switch without notifying its listeners, so a correction made by the program is not
// handled like a press by the user.
void AppManagerScript::ShowRecording(bool on) {
    if (Toggle* toggle = recordSwitch.Get()) toggle->SetIsOnWithoutNotify(on);
}

// A call during a running take is ignored and leaves that take's notice alone. A missing recorder
// is turned into an error result, so it follows the same path as a failed start: the switch goes
// back off and a warning tells why.
void AppManagerScript::RecordOn() {
    audio::Recorder* recorder = GetScene().Service<audio::Recorder>();
    if (recorder && recorder->IsRecording()) return;
    Result<audio::RecordingFiles> files = recorder ? recorder->StartInFolder(audio::Recorder::DefaultFolder())
                                                   : Result<audio::RecordingFiles>::Error("this program records nothing");
    if (!files) {
        ShowRecording(false);
        Tell("Cannot record: " + files.Message() + ".", true);
        return;
    }
    // Subscribed at the first successful start and kept for later takes. The id doubles as the
    // flag, 0 meaning not subscribed; subscribing again for each take would report one failure
    // several times. The recorder cannot be null here, since that case has already returned as an
    // error.
    if (!failedSubscription_) failedSubscription_ = recorder->Failed.Subscribe([this](const std::string& why) { RecordFailed(why); });
    Tell("Recording to " + files->wav + " and " + files->midi + ".");
}

// Does nothing unless a take is running, so a late or repeated call leaves the last notice on
// screen, such as the reason for a failure.
void AppManagerScript::RecordOff() {
    audio::Recorder* recorder = GetScene().Service<audio::Recorder>();
    if (!recorder || !recorder->IsRecording()) return;
    Result<std::string> stopped = recorder->Stop();
    if (stopped)
        Tell("Saved: " + *stopped + ".");
    else
        Tell("The recording failed: " + stopped.Message() + ".", true);
}

// Runs from the recorder's Failed event, when no press has moved the switch, so the switch has to
// be put back here.
void AppManagerScript::RecordFailed(const std::string& why) {
    ShowRecording(false);
    Tell("The recording failed: " + why + ".", true);
}

// Both handlers capture this, so they must be removed before the component goes away; otherwise a
// later event would call into a destroyed object.
void AppManagerScript::OnDestroy() {
    if (SettingsStore* settings = GetScene().Service<SettingsStore>()) settings->Changed().Unsubscribe(settingsSubscription_);
    if (!failedSubscription_) return;
    if (audio::Recorder* recorder = GetScene().Service<audio::Recorder>()) recorder->Failed.Unsubscribe(failedSubscription_);
    failedSubscription_ = 0;
}

// Covers quits that did not come through AppClose, so MIDI is stored as off for them too.
void AppManagerScript::OnApplicationQuit() { Settings().Store(SettingKeys::kMidi, 0); }

// --- Key labels, colours and zoom ----------------------------------------------

void AppManagerScript::Start() {
    Scene& scene = GetScene();
    // The groups have to be filled before KeyNameLoad runs, because its loops take their length
    // from them.
    drmText = ObjectsWithTag(scene, "DoReMi");
    cde1Text = ObjectsWithTag(scene, "CDE1");
    cde2Text = ObjectsWithTag(scene, "CDE2");
    onlyDoText = ObjectsWithTag(scene, "OnlyDo");
    onlyCText = ObjectsWithTag(scene, "OnlyC");
    // The dropdowns' change handlers store what they are set to; under the guard that
    // write-back never puts the value read here over one another copy stored meanwhile.
    SettingsStore::WriteBackGuard restoring(Settings());
    // Called directly, so the stored labels appear even when no keyNameDropdown is set.
    KeyNameLoad();
    if (Dropdown* dropdown = coloredDropdown.Get()) dropdown->SetValue(Settings().GetInt(SettingKeys::kColoredKey));
    if (Dropdown* dropdown = keyNameDropdown.Get()) dropdown->SetValue(Settings().GetInt(SettingKeys::kKeyName));
    if (Dropdown* dropdown = keyColorDropdown.Get()) dropdown->SetValue(Settings().GetInt(SettingKeys::kKeyColor));
    // Subscribed after the dropdowns have been given the stored values. The id is kept for
    // OnDestroy.
    settingsSubscription_ = Settings().Changed().Subscribe([this](const SettingsStore::ChangedKeys& keys) { FollowSettings(keys); });
}

void AppManagerScript::FollowSettings(const SettingsStore::ChangedKeys& keys) {
    // Another copy (or a control of this one) changed the looks: the dropdowns show it
    // and their handlers apply it, under the guard, so nothing older is written back.
    SettingsStore::WriteBackGuard following(Settings());
    // The comparison ends the round trip. When the user picks 3 here, the handler stores 3 and the
    // change is announced, but the dropdown already reads 3 and is not set again. A change from
    // elsewhere differs, so the dropdown is set and its handler applies it.
    auto follow = [&](Dropdown* dropdown, const char* key) {
        if (!dropdown || !SettingsStore::Contains(keys, key)) return;
        int value = Settings().GetInt(key);
        if (dropdown->GetValue() != value) dropdown->SetValue(value);
    };
    follow(coloredDropdown.Get(), SettingKeys::kColoredKey);
    follow(keyNameDropdown.Get(), SettingKeys::kKeyName);
    follow(keyColorDropdown.Get(), SettingKeys::kKeyColor);
}

// Turns the stored layout into visible groups. Layout 5 combines two, drmText and cde2Text, while
// 1 to 4 show one group each: drmText, cde1Text, onlyDoText, onlyCText. With 0, or a value outside
// 1 to 5, the labels are hidden.
void AppManagerScript::KeyNameLoad() {
    int layout = Settings().GetInt(SettingKeys::kKeyName);
    bool doReMi = layout == 1 || layout == 5;
    bool cde1 = layout == 2;
    bool cde2 = layout == 5;
    bool onlyDo = layout == 3;
    bool onlyC = layout == 4;
    // drmText sets the count for three groups and onlyDoText, below, for two. Each must be at
    // least as long as its companions for all their labels to be set; shorter companions are
    // handled by Show.
    for (size_t i = 0; i < drmText.size(); ++i) {
        Show(drmText, i, doReMi);
        Show(cde1Text, i, cde1);
        Show(cde2Text, i, cde2);
    }
    for (size_t j = 0; j < onlyDoText.size(); ++j) {
        Show(onlyDoText, j, onlyDo);
        Show(onlyCText, j, onlyC);
    }
}

// The store comes first because KeyNameLoad reads the setting, not the dropdown. Without a
// dropdown the stored labels are simply applied again.
void AppManagerScript::KeyNameSelect() {
    if (Dropdown* dropdown = keyNameDropdown.Get()) Settings().Store(SettingKeys::kKeyName, dropdown->GetValue());
    KeyNameLoad();
}

// Goes through all the keys for every scheme, so going back to scheme 0 clears the earlier colours
// to white. Without the dropdown neither the keys nor the setting change.
void AppManagerScript::KeyColored() {
    Dropdown* dropdown = coloredDropdown.Get();
    if (!dropdown) return;
    int scheme = dropdown->GetValue();
    for (size_t i = 0; i < keys.size(); ++i) {
        Color color = Color::White();
        // Colours are matched to keys by index and do not repeat: with 12 colours and 24 keys,
        // keys 12 to 23 stay white.
        auto perKey = [&](const std::vector<Color>& set) { return i < set.size() ? set[i] : Color::White(); };
        switch (scheme) {
            case 1: color = perKey(keyColored1); break;
            case 2: color = perKey(keyColored2); break;
            case 3: color = perKey(keyColored3); break;
            case 4: color = keyColorOnlyRed; break;
            case 5: color = keyColorOnlyGreen; break;
            case 6: color = keyColorOnlyBlue; break;
            case 7: color = keyColorOnlyPink; break;
            default: break;  // 0, negative, above 7: white
        }
        if (Image* image = keys[i].Get()) image->SetColor(color);
    }
    Settings().Store(SettingKeys::kColoredKey, scheme);
}

// Only stores the choice; no key is repainted here.
void AppManagerScript::KeyColor() {
    if (Dropdown* dropdown = keyColorDropdown.Get()) Settings().Store(SettingKeys::kKeyColor, dropdown->GetValue());
}

// The shift and the widening come from the same slider value and must change together: a value of
// 300 gives x -300 and a width delta of 600, and 0 clears both.
void AppManagerScript::KeyMagnif() {
    Slider* slider = keySlider.Get();
    RectTransform* panel = keysPanel.Get();
    if (!slider || !panel) return;
    float zoom = slider->GetValue();
    panel->SetAnchoredPosition({-zoom, 0.0f});
    panel->SetSizeDelta({2.0f * zoom, 0.0f});
}

// --- Mixer and sustain controls --------------------------------------------------

float AppManagerScript::Decibels(float linear) {
    // An input of 1 gives 0 dB, 0.5 about -6 dB and 0.1 gives -20 dB. An input of 0 gives minus
    // infinity and a negative one NaN, so a finite result needs a slider value above 0.
    float logarithm = std::log10(linear);
    return 20.0f * logarithm;
}

// Both mixer pointers start as null, and a control whose mixer was not set does nothing.
void AppManagerScript::SetMixer(audio::Mixer* mixer, const char* parameter, float value) {
    if (mixer) mixer->SetFloat(parameter, value);
}

// The slider's value is passed on as it is, while the two volume operations convert theirs to
// decibels first.
void AppManagerScript::DrumBPM() {
    if (Slider* slider = bpmSlider.Get()) SetMixer(drumMixer, "DrumBPM", slider->GetValue());
}

// The mode is stored unchecked, so whoever reads the setting has to deal with unexpected values.
void AppManagerScript::SustainMode(int mode) { Settings().Store(SettingKeys::kSustainMode, mode); }

// The slider holds a linear level, which is converted because the mixer parameter is set in
// decibels.
void AppManagerScript::DrumVolume() {
    if (Slider* slider = drumSlider.Get()) SetMixer(drumMixer, "DrumVolume", Decibels(slider->GetValue()));
}

void AppManagerScript::InstrumentVolume() {
    if (Slider* slider = instrumentSlider.Get()) SetMixer(instrumentMixer, "InstrumentVolume", Decibels(slider->GetValue()));
}

// These eight switches write fixed values to the instrument mixer and store nothing, so Start has
// no effect state to restore.
void AppManagerScript::InstrumentDelay2On() { SetMixer(instrumentMixer, "InstrumentDelay2", kDelay2On); }
void AppManagerScript::InstrumentDelay2Off() { SetMixer(instrumentMixer, "InstrumentDelay2", kDelay2Off); }
void AppManagerScript::InstrumentFlangeOn() { SetMixer(instrumentMixer, "InstrumentFlange", kFlangeOn); }
void AppManagerScript::InstrumentFlangeOff() { SetMixer(instrumentMixer, "InstrumentFlange", kFlangeOff); }
void AppManagerScript::InstrumentReverbOn() { SetMixer(instrumentMixer, "InstrumentReverb", kReverbOn); }
void AppManagerScript::InstrumentReverbOff() { SetMixer(instrumentMixer, "InstrumentReverb", kReverbOff); }
void AppManagerScript::InstrumentDelayOn() { SetMixer(instrumentMixer, "InstrumentDelay", kDelayOn); }
void AppManagerScript::InstrumentDelayOff() { SetMixer(instrumentMixer, "InstrumentDelay", kDelayOff); }

}  // namespace clavis

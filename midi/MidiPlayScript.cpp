#include "midi/MidiPlayScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/SettingKeys.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/audio/scene/AudioFieldCodecs.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/KeyboardState.h"
#include "engine/midi/MidiAccess.h"
#include "engine/storage/SettingsStore.h"
#include "keyboard/KeyScript.h"
#include "keyboard/TouchDynamics.h"

namespace clavis {

namespace {
constexpr int kFirstNote = 36;
constexpr int kLastNote = 72;
constexpr float kWheelDivisor = 10000.0f;
constexpr float kWheelOffset = 0.1808f;
constexpr float kPitchOffset = 0.15f;

std::string FloatText(float value) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}
}  // namespace

void MidiPlayScript::Register(TypeRegistry& registry) {
    registry.Register<MidiPlayScript>("MidiPlayScript")
        .Field("clips", &MidiPlayScript::clips)
        .Field("mixer", &MidiPlayScript::mixer)
        .ReadOnly<float>("originalMin", [](const MidiPlayScript& s) { return s.originalMin; })
        .ReadOnly<float>("originalMax", [](const MidiPlayScript& s) { return s.originalMax; })
        .ReadOnly<float>("targetMin", [](const MidiPlayScript& s) { return s.targetMin; })
        .ReadOnly<float>("targetMax", [](const MidiPlayScript& s) { return s.targetMax; });
}

void MidiPlayScript::Start() {
    auto* access = GetScene().Service<midi::MidiAccess>();
    if (!access) return;
    midi::MidiManager& manager = access->Instance();
    manager.RegisterReceiver(Owner());
    // The callback refers to nothing of the bridge.
    manager.InitializeMidi([&manager] { manager.StartScanBluetoothLeDevices(0); });
    PublishInputStarts();
}

void MidiPlayScript::Update() {
    if (const KeyboardState* keyboard = GetScene().Service<KeyboardState>()) {
        const KeyCode space{"Space"};
        if (keyboard->GetKeyDown(space)) spacePedal_ = true;
        if (keyboard->GetKeyUp(space)) spacePedal_ = false;
    }
    SetPedal();
    PublishInputStarts();
}

int MidiPlayScript::Transpose() const {
    auto* settings = GetScene().Service<SettingsStore>();
    return settings ? std::clamp(settings->GetInt(SettingKeys::kMidiTranspose), -2, 2) : 0;
}

float MidiPlayScript::VelocityLevel(int curve, int velocity) { return TouchDynamics::CurveLevel(curve, velocity); }

void MidiPlayScript::SetPedal() {
    auto* settings = GetScene().Service<SettingsStore>();
    const bool enabled = settings && settings->GetInt(SettingKeys::kSustainPedal) == 1;
    const bool down = enabled && (midiPedal_ || spacePedal_);
    if (down == pedalShown_) return;
    pedalShown_ = down;
    for (const auto& ref : clips)
        if (GameObject* keyObject = ref.Get())
            if (KeyScript* keyScript = keyObject->GetComponent<KeyScript>()) keyScript->SustainPedal(down);
}

void MidiPlayScript::OnControlChange(const std::string&, int, int, int function, int value) {
    if (function != 64 || !MidiOn()) return;
    midiPedal_ = value >= 64;
    SetPedal();
}

void MidiPlayScript::PublishInputStarts() {
    auto* audio = GetScene().Service<audio::AudioEngine>();
    if (!audio) return;
    const bool on = !Owner().IsDestroyed() && MidiOn();
    // By the note as it arrives: the key it plays after the transpose.
    constexpr int kNotes = 128;
    std::vector<audio::SourceId> sources(kNotes);
    const int shift = 12 * Transpose();
    for (int incoming = 0; incoming < kNotes && on; ++incoming) {
        const int note = incoming + shift;
        if (note < kFirstNote || note > kLastNote) continue;
        size_t index = static_cast<size_t>(note - kFirstNote);
        GameObject* keyObject = index < clips.size() ? clips[index].Get() : nullptr;
        if (!keyObject || !keyObject->GetComponent<KeyScript>()) continue;
        // The source the key's SoundPlay plays: the one on the key's own object.
        if (auto* source = keyObject->GetComponent<audio::AudioSource>()) sources[static_cast<size_t>(incoming)] = source->Id();
    }
    auto* settings = GetScene().Service<SettingsStore>();
    const int curve = settings ? settings->GetInt(SettingKeys::kVelocityCurve) : 0;
    std::vector<float> levels(kNotes);
    for (int velocity = 0; velocity < kNotes; ++velocity) levels[static_cast<size_t>(velocity)] = VelocityLevel(curve, velocity);
    if (on == publishedOn_ && sources == publishedSources_ && levels == publishedLevels_) return;
    publishedOn_ = on;
    publishedSources_ = sources;
    publishedLevels_ = levels;
    std::vector<audio::AudioEngine::InputStart> starts(sources.size());
    for (size_t note = 0; note < sources.size(); ++note) starts[note].source = sources[note];  // a press: volume 1
    audio->PublishInputStarts(on, starts, levels);
}

void MidiPlayScript::OnDestroy() {
    if (auto* audio = GetScene().Service<audio::AudioEngine>()) {
        publishedOn_ = false;
        audio->PublishInputStarts(false, {});
    }
    if (auto* access = GetScene().Service<midi::MidiAccess>())
        if (midi::MidiManager* manager = access->IfCreated()) manager->TerminateMidi();
}

bool MidiPlayScript::MidiOn() const {
    auto* settings = GetScene().Service<SettingsStore>();
    return settings && settings->GetInt(SettingKeys::kMidi) == 1;
}

void MidiPlayScript::Key(int note, bool press, int velocity) {
    PublishInputStarts();  // "MIDI" is read at every note, and the audio thread follows it
    if (!MidiOn()) return;
    note += 12 * Transpose();
    if (note < kFirstNote || note > kLastNote) return;
    size_t index = static_cast<size_t>(note - kFirstNote);
    if (index >= clips.size()) return;
    GameObject* keyObject = clips[index].Get();
    KeyScript* keyScript = keyObject ? keyObject->GetComponent<KeyScript>() : nullptr;
    if (!keyScript) return;
    if (!press) {
        keyScript->SoundStop();
        return;
    }
    auto* settings = GetScene().Service<SettingsStore>();
    const int curve = settings ? settings->GetInt(SettingKeys::kVelocityCurve) : 0;
    if (curve >= 1 && curve <= 3)
        keyScript->SoundPlayAt(VelocityLevel(curve, velocity), velocity);
    else
        keyScript->SoundPlay();
}

void MidiPlayScript::OnNoteOn(const std::string&, int, int, int note, int velocity) { Key(note, true, velocity); }

void MidiPlayScript::OnNoteOff(const std::string&, int, int, int note, int) { Key(note, false); }

float MidiPlayScript::ScaleValue(float originalValue) const {
    return targetMin + (originalValue - originalMin) / (originalMax - originalMin) * (targetMax - targetMin);
}

float MidiPlayScript::PitchFor(int amount, float* intermediate) const {
    float w = static_cast<float>(amount) / kWheelDivisor + kWheelOffset;
    if (intermediate) *intermediate = w;
    float s = ScaleValue(w);
    if (s < targetMin)
        s = targetMin;
    else if (s > targetMax)
        s = targetMax;
    return s + kPitchOffset;
}

void MidiPlayScript::OnPitchWheel(const std::string&, int, int, int amount) {
    if (!MidiOn()) return;
    float w = 0;
    float pitch = PitchFor(amount, &w);
    Log::Info(FloatText(w));
    if (mixer) mixer->SetFloat("PitchShifter", pitch);
    if (auto* recorder = GetScene().Service<audio::Recorder>()) recorder->PitchWheel(amount);
}

void MidiPlayScript::OnInputDeviceAttached(const std::string&) { Log::Info("Midi Bağlandı"); }

void MidiPlayScript::OnInputDeviceDetached(const std::string&) { Log::Info("Midi Bağlantı Kesildi"); }

}  // namespace clavis

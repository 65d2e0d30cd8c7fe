/*
 * Turns MIDI messages into presses and releases of the keys in clips, and sets the mixer's pitch
 * from the wheel. NoteOn shifts a note by whole octaves, maps 36..72 to an index and records it in
 * held_, so NoteOff finds the same key after a transpose change. Update and the note, controller,
 * reset and wheel handlers run FollowMidiSwitch before they act, which lets everything go once
 * MIDI turns off. SetPedal merges all pedals into one state for the keys. PublishInputStarts gives
 * the audio engine a table of what each note would play, so its rules must match those of NoteOn.
 */
#include "midi/MidiPlayScript.h"

#include <algorithm>
#include <cmath>

#include "settings/ChordZone.h"
#include "settings/SettingKeys.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/audio/scene/AudioFieldCodecs.h"
#include "engine/core/FloatText.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/KeyboardState.h"
#include "engine/midi/MidiAccess.h"
#include "engine/storage/SettingsStore.h"
#include "keyboard/KeyScript.h"
#include "keyboard/TouchDynamics.h"
#include "keyboard/VelocityTone.h"

namespace clavis {

namespace {
// Both ends are included, which makes 37 keys: note 36 is clips[0] and note 72 is clips[36].
constexpr int kFirstNote = 36;
constexpr int kLastNote = 72;
// With this divisor and offset a centred wheel, 8192, becomes 0.8192 + 0.1808 = 1.0.
constexpr float kWheelDivisor = 10000.0f;
constexpr float kWheelOffset = 0.1808f;
constexpr float kPitchOffset = 0.15f;

}  // namespace

void MidiPlayScript::Register(TypeRegistry& registry) {
    registry.Register<MidiPlayScript>("MidiPlayScript")
        .Field("clips", &MidiPlayScript::clips)
        .Field("mixer", &MidiPlayScript::mixer)
        .Operation("Panic", &MidiPlayScript::Panic)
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
    // Taken before any message is handled, so that FollowMidiSwitch compares with the real state
    // and sees a later switch-off as a change.
    midiWasOn_ = MidiOn();
    auto* settings = GetScene().Service<SettingsStore>();
    auto* audio = GetScene().Service<audio::AudioEngine>();
    if (settings && audio) {
        // The audio thread stops trusting the table the moment the file changes; the
        // table is published again once the main thread has read the file.
        fileTouchedSubscription_ = settings->FileTouched().Subscribe([audio] { audio->HoldBackInputStarts(); });
        // The changed keys are ignored: the handler works everything out again, and
        // PublishInputStarts drops a table that came out the same.
        settingsSubscription_ = settings->Changed().Subscribe([this](const SettingsStore::ChangedKeys&) { OnSettingsChanged(); });
    }
    PublishInputStarts();
}

void MidiPlayScript::OnSettingsChanged() {
    if (Owner().IsDestroyed()) return;
    FollowMidiSwitch();
    SetPedal();
    PublishInputStarts();
}

void MidiPlayScript::Update() {
    FollowMidiSwitch();
    if (const KeyboardState* keyboard = GetScene().Service<KeyboardState>()) {
        const KeyCode space{"Space"};
        // Space is followed even while the sustain option is off; SetPedal decides whether it
        // counts, so switching the option on with Space held puts the pedal down.
        if (keyboard->GetKeyDown(space)) spacePedal_ = true;
        if (keyboard->GetKeyUp(space)) spacePedal_ = false;
        if (keyboard->GetKeyDown(KeyCode{kPanicKey})) Panic();
    }
    SetPedal();
    PublishInputStarts();
}

void MidiPlayScript::FollowMidiSwitch() {
    const bool on = MidiOn();
    if (midiWasOn_ && !on) {
        // The keys are let go while the pedal may still be down, which leaves their sound waiting;
        // SetPedal below then starts the fades, unless Space still holds the pedal.
        ReleaseKeys(held_.ReleaseAll());
        held_.LiftAllPedals();
        SetPedal();
    }
    midiWasOn_ = on;
}

int MidiPlayScript::Transpose() const {
    auto* settings = GetScene().Service<SettingsStore>();
    return settings ? std::clamp(settings->GetInt(SettingKeys::kMidiTranspose), -2, 2) : 0;
}

float MidiPlayScript::VelocityLevel(int curve, int velocity) { return TouchDynamics::CurveLevel(curve, velocity); }

void MidiPlayScript::SetPedal() {
    auto* settings = GetScene().Service<SettingsStore>();
    const bool enabled = settings && settings->GetInt(SettingKeys::kSustainPedal) == 1;
    // Switching the option off lifts the pedal for the keys but leaves held_ as it is, so
    // switching it on again with a foot still down puts the pedal back.
    const bool down = enabled && (held_.PedalDown() || spacePedal_);
    // The keys hear of changes only; this makes it cheap to call from every frame and message.
    if (down == pedalShown_) return;
    pedalShown_ = down;
    for (const auto& ref : clips)
        if (GameObject* keyObject = ref.Get())
            if (KeyScript* keyScript = keyObject->GetComponent<KeyScript>()) keyScript->SustainPedal(down);
}

void MidiPlayScript::OnControlChange(const std::string& deviceId, int, int channel, int function, int value) {
    FollowMidiSwitch();
    switch (function) {
        case 64:  // sustain pedal
            if (!MidiOn()) return;
            // Values 64..127 put the pedal down and 0..63 lift it.
            held_.SetPedal(deviceId, channel, value >= 64);
            break;
        case 120:  // All Sound Off
            // The cut silences the notes at once, even those that a pedal would otherwise keep
            // sounding.
            ReleaseKeys(held_.ReleaseSource(deviceId, channel), true);
            break;
        case 121:  // Reset All Controllers
            held_.LiftPedals(deviceId, channel);
            if (MidiOn()) CentreWheel();
            break;
        case 123:  // All Notes Off (a pedal that is down still holds their sound)
            ReleaseKeys(held_.ReleaseSource(deviceId, channel));
            break;
        default:
            // Other controllers change nothing that SetPedal looks at.
            return;
    }
    SetPedal();
}

void MidiPlayScript::OnReset(const std::string& deviceId, int) {
    FollowMidiSwitch();
    // No channel is given, so the source's notes on all channels go.
    ReleaseKeys(held_.ReleaseSource(deviceId));
    held_.LiftPedals(deviceId);
    SetPedal();
    if (MidiOn()) CentreWheel();
}

void MidiPlayScript::Panic() {
    // The returned keys are not needed: every index in clips is released below, which also reaches
    // keys pressed by touch or by the computer keyboard.
    held_.ReleaseAll();
    held_.LiftAllPedals();
    spacePedal_ = false;
    // The pedal has to be up on the keys before they are released, or SoundStop would leave them
    // waiting for it instead of ending the press.
    SetPedal();
    std::vector<size_t> every(clips.size());
    for (size_t i = 0; i < every.size(); ++i) every[i] = i;
    ReleaseKeys(every, true);
    CentreWheel();
    Log::Info("MIDI: panic, every key silenced");
}

void MidiPlayScript::CentreWheel() {
    constexpr int kCentre = 8192;
    if (mixer) mixer->SetFloat("PitchShifter", PitchFor(kCentre));
    // The next message away from the centre then counts, and is logged, as a new movement.
    wheelMoving_ = false;
}

void MidiPlayScript::ReleaseKeys(const std::vector<size_t>& keys, bool cut) {
    for (size_t index : keys) {
        KeyScript* keyScript = KeyAt(index);
        // An index past the end, an empty reference or an object without a KeyScript is skipped,
        // so callers need not test their indices.
        if (!keyScript) continue;
        keyScript->SoundStop();
        if (cut)
            if (auto* source = clips[index].Get()->GetComponent<audio::AudioSource>()) {
                source->Stop();
                // SoundStop leaves a fade running or a note waiting for the pedal. At volume 0
                // that fade ends at its next check, and a pedal pressed meanwhile does not catch
                // the note.
                source->SetVolume(0.0f);
            }
    }
}

void MidiPlayScript::PublishInputStarts() {
    auto* audio = GetScene().Service<audio::AudioEngine>();
    if (!audio) return;
    // Read before the settings: a change after this holds the starts back again.
    const uint32_t generation = audio->InputStartsGeneration();
    // When this is false the loop below is skipped and no note gets a source.
    const bool on = !Owner().IsDestroyed() && MidiOn();
    // By the note as it arrives: the key it plays after the transpose.
    constexpr int kNotes = 128;
    std::vector<audio::SourceId> sources(kNotes);
    std::vector<float> keyHz(kNotes);  // the pitch of the key each note plays
    const int shift = 12 * Transpose();
    auto* store = GetScene().Service<SettingsStore>();
    for (int incoming = 0; incoming < kNotes && on; ++incoming) {
        // With a transpose of 1 the shift is 12: incoming note 48 plays key 60, at index 24.
        // Entries are stored under 48, the number that arrives.
        const int note = incoming + shift;
        if (note < kFirstNote || note > kLastNote) continue;
        // Chord keys do not sound (the chord follower reads them).
        if (store && (ChordZone::TakesMidiNote(*store, incoming) || ChordZone::TakesScreenKey(*store, note))) continue;
        size_t index = static_cast<size_t>(note - kFirstNote);
        GameObject* keyObject = index < clips.size() ? clips[index].Get() : nullptr;
        const KeyScript* keyScript = keyObject ? keyObject->GetComponent<KeyScript>() : nullptr;
        if (!keyScript) continue;
        // Taken from the key's own note number, as KeyScript::Press does for the tone, and not
        // from the shifted MIDI note. A key without a number counts as middle C.
        keyHz[static_cast<size_t>(incoming)] = VelocityTone::NoteHz(keyScript->note);
        // The source the key's SoundPlay plays: the one on the key's own object.
        if (auto* source = keyObject->GetComponent<audio::AudioSource>()) sources[static_cast<size_t>(incoming)] = source->Id();
    }
    auto* settings = GetScene().Service<SettingsStore>();
    const int curve = settings ? settings->GetInt(SettingKeys::kVelocityCurve) : 0;
    // As the key's SoundPlayAt plays a note: under a velocity curve, with its tone
    // following the velocity where soft notes are darker.
    const bool darker = curve >= 1 && curve <= 3 && settings && settings->GetInt(SettingKeys::kSoftNotesDarker) == 1;
    std::vector<float> levels(kNotes);
    std::vector<float> tones(kNotes);
    for (int velocity = 0; velocity < kNotes; ++velocity) {
        const size_t v = static_cast<size_t>(velocity);
        levels[v] = VelocityLevel(curve, velocity);
        if (!darker) continue;
        // Only the velocity's share of the cutoff; the note's share is keyHz. Kept apart, two
        // lists of 128 values cover every pair of note and velocity. From velocity 100 on this is
        // 0, no filter.
        tones[v] = VelocityTone::CutoffMultiple(velocity);
        // The same correction and cap as in KeyScript::Press, so both paths reach the same level.
        // Velocity 30 on curve 2 gives 30/127 = 0.236, times 1.16 makes 0.274.
        levels[v] = std::min(1.0f, levels[v] * VelocityTone::LevelMakeup(velocity));
    }
    // This runs at every frame and note, so an equal table stops here. A new generation alone is
    // enough to publish: otherwise a table held back when the settings file was touched would stay
    // held back if its contents came out the same.
    if (published_ && generation == publishedGeneration_ && on == publishedOn_ && sources == publishedSources_ &&
        levels == publishedLevels_ && tones == publishedTones_)
        return;
    published_ = true;
    publishedGeneration_ = generation;
    publishedOn_ = on;
    publishedSources_ = sources;
    publishedLevels_ = levels;
    publishedTones_ = tones;
    std::vector<audio::AudioEngine::InputStart> starts(sources.size());
    for (size_t incoming = 0; incoming < sources.size(); ++incoming) {
        starts[incoming].source = sources[incoming];  // a press: volume 1
        // The tone is a multiple of the pitch of the key the note plays.
        starts[incoming].tone = darker ? keyHz[incoming] : 0.0f;
    }
    audio->PublishInputStarts(on, starts, levels, generation, tones);
}

void MidiPlayScript::OnDestroy() {
    if (auto* settings = GetScene().Service<SettingsStore>()) {
        settings->FileTouched().Unsubscribe(fileTouchedSubscription_);
        settings->Changed().Unsubscribe(settingsSubscription_);
    }
    if (auto* audio = GetScene().Service<audio::AudioEngine>()) {
        publishedOn_ = false;
        // The audio thread must stop starting the keys' sources by itself once the bridge is gone.
        audio->PublishInputStarts(false, {});
    }
    // IfCreated may give null, in which case there is no manager to terminate.
    if (auto* access = GetScene().Service<midi::MidiAccess>())
        if (midi::MidiManager* manager = access->IfCreated()) manager->TerminateMidi();
}

bool MidiPlayScript::MidiOn() const {
    auto* settings = GetScene().Service<SettingsStore>();
    return settings && settings->GetInt(SettingKeys::kMidi) == 1;
}

KeyScript* MidiPlayScript::KeyAt(size_t index) const {
    GameObject* keyObject = index < clips.size() ? clips[index].Get() : nullptr;
    return keyObject ? keyObject->GetComponent<KeyScript>() : nullptr;
}

void MidiPlayScript::NoteOn(const std::string& source, int channel, int note, int velocity) {
    FollowMidiSwitch();
    PublishInputStarts();  // "MIDI" is read at every note, and the audio thread follows it
    if (!MidiOn()) return;
    auto* settings = GetScene().Service<SettingsStore>();
    if (settings && ChordZone::TakesMidiNote(*settings, note)) return;  // the chord follower's
    const int key = note + 12 * Transpose();
    if (key < kFirstNote || key > kLastNote) return;
    const size_t index = static_cast<size_t>(key - kFirstNote);
    KeyScript* keyScript = KeyAt(index);
    if (!keyScript) return;
    // Filed under the number that arrived, since the note-off will carry the same one. With a
    // transpose of -1, note 60 presses key 48, index 12; if the transpose then returns to 0, its
    // note-off still releases index 12 and not 24.
    held_.Press(source, channel, note, index);
    const int curve = settings ? settings->GetInt(SettingKeys::kVelocityCurve) : 0;
    // With any other curve the struck velocity is dropped: SoundPlay sounds at full level and
    // records velocity 100.
    if (curve >= 1 && curve <= 3)
        keyScript->SoundPlayAt(VelocityLevel(curve, velocity), velocity);
    else
        keyScript->SoundPlay();
}

void MidiPlayScript::NoteOff(const std::string& source, int channel, int note) {
    FollowMidiSwitch();
    PublishInputStarts();
    // The key this note pressed, whatever the transpose is now; a note this source
    // did not press releases the key it maps to (a note-off from one device releases
    // what another holds), but only while MIDI is on.
    std::optional<size_t> index = held_.Release(source, channel, note);
    if (!index) {
        if (!MidiOn()) return;
        auto* settings = GetScene().Service<SettingsStore>();
        if (settings && ChordZone::TakesMidiNote(*settings, note)) return;
        const int mapped = note + 12 * Transpose();
        if (mapped < kFirstNote || mapped > kLastNote) return;
        index = static_cast<size_t>(mapped - kFirstNote);
    }
    // Other sources' entries for this key go as well, so that when one of them leaves later it
    // does not release a key it no longer holds.
    held_.ForgetKey(*index);
    ReleaseKeys({*index});
}

void MidiPlayScript::OnNoteOn(const std::string& deviceId, int, int channel, int note, int velocity) {
    NoteOn(deviceId, channel, note, velocity);
}

void MidiPlayScript::OnNoteOff(const std::string& deviceId, int, int channel, int note, int) {
    NoteOff(deviceId, channel, note);
}

float MidiPlayScript::ScaleValue(float originalValue) const {
    // A straight line that takes originalMin to targetMin and originalMax to targetMax. The two
    // original ends must differ, as their distance is the divisor; values beyond them run past the
    // target range, and PitchFor limits those.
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
    // Added after the limits, so results lie between targetMin + 0.15 and targetMax + 0.15.
    return s + kPitchOffset;
}

void MidiPlayScript::OnPitchWheel(const std::string&, int, int, int amount) {
    FollowMidiSwitch();
    if (!MidiOn()) return;
    float w = 0;
    float pitch = PitchFor(amount, &w);
    constexpr int kCentre = 8192;
    // One movement writes two log lines, at its start and at its return, however many messages it
    // takes. The count includes the first message and the one at the centre: three away from it
    // and one back log 4.
    if (amount != kCentre && !wheelMoving_) {
        wheelMoving_ = true;
        wheelMessages_ = 0;
        Log::Info("pitch wheel: " + FloatText(w));
    }
    if (wheelMoving_) ++wheelMessages_;
    if (amount == kCentre && wheelMoving_) {
        wheelMoving_ = false;
        Log::Info("pitch wheel: " + FloatText(w) + ", back at the centre after " + std::to_string(wheelMessages_) + " messages");
    }
    if (mixer) mixer->SetFloat("PitchShifter", pitch);
    // The recorder gets the wheel's raw amount, not the pitch worked out from it.
    if (auto* recorder = GetScene().Service<audio::Recorder>()) recorder->PitchWheel(amount);
}

// A device that comes or goes holds nothing: what it held when it went (or when its
// leaving was missed) is let go.
void MidiPlayScript::OnInputDeviceAttached(const std::string& deviceId) {
    Log::Info("Midi Bağlandı");
    ReleaseKeys(held_.ReleaseSource(deviceId));
    held_.LiftPedals(deviceId);
    SetPedal();
}

void MidiPlayScript::OnInputDeviceDetached(const std::string& deviceId) {
    Log::Info("Midi Bağlantı Kesildi");
    ReleaseKeys(held_.ReleaseSource(deviceId));
    held_.LiftPedals(deviceId);
    // The keys' pedal comes up only if no other source and no held Space keeps it down.
    SetPedal();
}

}  // namespace clavis

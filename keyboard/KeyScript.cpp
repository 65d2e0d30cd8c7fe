#include "keyboard/KeyScript.h"

#include "settings/ChordZone.h"
#include "settings/SettingKeys.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/InputMoment.h"
#include "engine/input/KeyboardState.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/HoldControl.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "keyboard/TouchDynamics.h"
#include "keyboard/VelocityTone.h"

namespace clavis {

namespace {
// The fade's constants, in single precision as the numbers they are.
constexpr float kTopBand = 0.8f;
// Bands are tested with a strict greater-than, so a volume of exactly 0.2 already counts as the
// bottom band.
constexpr float kMiddleBand = 0.2f;
constexpr float kFadePerSecond = -0.1f;
constexpr float kFadeStepSeconds = 0.02f;

// Multipliers of the five fixed sustain modes: top, middle and bottom band.
constexpr float kModeMultipliers[5][3] = {
    {128, 64, 32},
    {16, 8, 4},
    {64, 32, 2},
    {64, 32, 8},
    {64, 64, 64},
};
}  // namespace

void KeyScript::Register(TypeRegistry& registry) {
    registry.Register<KeyScript>("KeyScript")
        .Field("_aSource", &KeyScript::audioSource)
        .Field("_downKeyActive", &KeyScript::downKeyActive)
        .Field("SoundVolume1", &KeyScript::soundVolume1)
        .Field("SoundVolume2", &KeyScript::soundVolume2)
        .Field("SoundVolume3", &KeyScript::soundVolume3)
        .Field("greyColor", &KeyScript::greyColor)
        .Field("blueColor", &KeyScript::blueColor)
        .Field("greenColor", &KeyScript::greenColor)
        .Field("redColor", &KeyScript::redColor)
        .Field("pinkColor", &KeyScript::pinkColor)
        .Field("orangeColor", &KeyScript::orangeColor)
        .Field("yellowColor", &KeyScript::yellowColor)
        .Field("defaultColor", &KeyScript::defaultColor)
        .Field("coloredGrey", &KeyScript::coloredGrey)
        .Field("coloredKeys", &KeyScript::coloredKeys)
        .Field("keyImage", &KeyScript::keyImage)
        .Field("key", &KeyScript::key)
        .Field("note", &KeyScript::note)
        .Operation("SoundPlay", &KeyScript::SoundPlay)
        .Operation("TouchPlay", &KeyScript::TouchPlay)
        .Operation("SoundStop", &KeyScript::SoundStop)
        .Operation("KeyDownColor", &KeyScript::KeyDownColor)
        .Operation("KeyUpColor", &KeyScript::KeyUpColor);
}

SettingsStore& KeyScript::Settings() const { return *GetScene().Service<SettingsStore>(); }

void KeyScript::Start() {
    if (auto* source = GetComponent<audio::AudioSource>())
        audioSource = Ref<audio::AudioSource>(std::static_pointer_cast<audio::AudioSource>(source->shared_from_this()));
    if (auto* image = GetComponent<Image>()) keyImage = Ref<Image>(std::static_pointer_cast<Image>(image->shared_from_this()));
}

void KeyScript::Update() {
    const KeyboardState* keyboard = GetScene().Service<KeyboardState>();
    if (!keyboard || key.name.empty()) return;
    // The sound starts from the moment the key went down, not from this frame's.
    InputMoment::Scope moment(GetScene().Service<InputMoment>(), keyboard->EventTime(key));
    // The press is handled first: if both happened within one frame, the key still ends up
    // released.
    if (keyboard->GetKeyDown(key)) SoundPlay();
    if (keyboard->GetKeyUp(key)) SoundStop();
}

void KeyScript::SoundPlay() { Press(1.0f, 100, false); }

void KeyScript::SoundPlayAt(float level, int velocity) { Press(level, velocity, true); }

void KeyScript::TouchPlay() {
    const HoldControl* control = GetComponent<HoldControl>();
    if (!control || Settings().GetInt(SettingKeys::kTouchDynamics) != 1) {
        SoundPlay();
        return;
    }
    const int velocity = TouchDynamics::Velocity(control->PressContact());
    SoundPlayAt(TouchDynamics::Level(Settings().GetInt(SettingKeys::kVelocityCurve), velocity), velocity);
}

void KeyScript::Press(float level, int velocity, bool toneFollowsVelocity) {
    downKeyActive = true;
    // A note the pedal held: the face at rest first, so that a scheme's colour is
    // what the press keeps to give back.
    if (_releaseWaiting) KeyUpColor();
    _releaseWaiting = false;
    _caught = false;
    if (chordListener_ && ChordZone::TakesScreenKey(Settings(), note)) {
        heldAsChord_ = true;
        KeyDownColor();
        chordListener_(note, true);
        return;
    }
    heldAsChord_ = false;
    if (audio::AudioSource* source = audioSource.Get()) {
        float tone = 0.0f;
        if (toneFollowsVelocity && Settings().GetInt(SettingKeys::kSoftNotesDarker) == 1) {
            tone = VelocityTone::CutoffHz(note, velocity);
            level = std::min(1.0f, level * VelocityTone::LevelMakeup(velocity));
        }
        source->SetTone(tone);
        source->SetVolume(level);
        source->Play();
    }
    if (audio::Recorder* recorder = GetScene().Service<audio::Recorder>(); recorder && note >= 0) recorder->NoteOn(note, velocity);
    KeyDownColor();
    Pressed.Raise(*this, true);
    // Played from MIDI or its computer key outside the part of a widened keyboard in
    // view: the keyboard pans to it (never while a finger holds a key).
    ScrollRect::BringIntoView(Owner());
}

void KeyScript::SoundStop() {
    if (heldAsChord_) {
        heldAsChord_ = false;
        downKeyActive = false;
        KeyUpColor();
        if (chordListener_) chordListener_(note, false);
        return;
    }
    if (_pedalDown) {
        if (_releaseWaiting) return;  // already let up and held by the pedal
        _releaseWaiting = true;
        SetFaceColor(PedalColor());
        Pressed.Raise(*this, false);
        return;
    }
    // A second release without a press between (the computer key and a note-off of
    // one key) leaves the running fade alone rather than speed it up.
    bool alreadyFading = !downKeyActive && GetScene().RunningRoutineCount(*this, kFadeRoutine) > 0;
    downKeyActive = false;
    if (audio::Recorder* recorder = GetScene().Service<audio::Recorder>(); recorder && note >= 0) recorder->NoteOff(note);
    if (!alreadyFading) StartFade();
    KeyUpColor();
    Pressed.Raise(*this, false);
}

void KeyScript::SustainPedal(bool down) {
    if (down == _pedalDown) return;
    _pedalDown = down;
    if (down) {
        // A released note still sounding is caught where its fade has brought it.
        const audio::AudioSource* source = audioSource.Get();
        if (downKeyActive || GetScene().RunningRoutineCount(*this, kFadeRoutine) == 0 || !source || source->Volume() <= 0.0f) return;
        StopRoutine(kFadeRoutine);
        _releaseWaiting = true;
        _caught = true;  // its note-off is recorded already
        SetFaceColor(PedalColor());
        return;
    }
    if (!_releaseWaiting) return;
    // The note the pedal held: its fade now, and the face at rest.
    _releaseWaiting = false;
    downKeyActive = false;
    if (audio::Recorder* recorder = GetScene().Service<audio::Recorder>(); recorder && note >= 0 && !_caught) recorder->NoteOff(note);
    _caught = false;
    StartFade();
    KeyUpColor();
}

Color KeyScript::FaceColor() const {
    // The colour of the image on the key's own object, as the scheme painted it.
    const Image* image = GetComponent<Image>();
    return image ? image->GetColor() : Color{};
}

void KeyScript::SetFaceColor(const Color& color) {
    if (Image* image = keyImage.Get()) image->SetColor(color);
}

void KeyScript::KeyDownColor() {
    // Under a scheme the face's colour is the one to give back at the release.
    if (Settings().GetInt(SettingKeys::kColoredKey) > 0) coloredKeys = FaceColor();
    SetFaceColor(PressedColor());
}

void KeyScript::KeyUpColor() { SetFaceColor(RestingColor()); }

Color KeyScript::RestingColor() const { return Settings().GetInt(SettingKeys::kColoredKey) <= 0 ? defaultColor : coloredKeys; }

Color KeyScript::PressedColor() const {
    if (Settings().GetInt(SettingKeys::kColoredKey) > 0) return coloredGrey;
    switch (Settings().GetInt(SettingKeys::kKeyColor)) {
        case 1: return blueColor;
        case 2: return greenColor;
        case 3: return redColor;
        case 4: return pinkColor;
        case 5: return orangeColor;
        case 6: return yellowColor;
        default: return greyColor;  // 0, negative, 7 and above
    }
}

Color KeyScript::PedalColor() const {
    const Color pressed = PressedColor(), resting = RestingColor();
    return {(pressed.r + resting.r) * 0.5f, (pressed.g + resting.g) * 0.5f, (pressed.b + resting.b) * 0.5f, (pressed.a + resting.a) * 0.5f};
}

float KeyScript::FadeMultiplier(int sustainMode, float volume) const {
    int band = volume > kTopBand ? 0 : (volume > kMiddleBand ? 1 : 2);
    if (sustainMode >= 0 && sustainMode <= 4) return kModeMultipliers[sustainMode][band];
    const float own[3] = {soundVolume1, soundVolume2, soundVolume3};
    return own[band];
}

void KeyScript::StartFade() {
    StopRoutine(kFadeRoutine);
    StartRoutine(kFadeRoutine, SoundStopTimer());
}

Routine KeyScript::SoundStopTimer() {
    while (true) {
        if (downKeyActive) co_return;
        audio::AudioSource* source = audioSource.Get();
        if (source) {
            float volume = source->Volume();
            if (volume > 0.0f) {
                float multiplier = FadeMultiplier(Settings().GetInt(SettingKeys::kSustainMode), volume);
                source->SetVolume(volume + (DeltaTime() * kFadePerSecond) * multiplier);
            }
        }
        co_await WaitForSeconds{kFadeStepSeconds};
        source = audioSource.Get();
        if (!source || source->Volume() <= 0.0f) {
            downKeyActive = true;
            StopRoutine(kFadeRoutine);
            co_return;
        }
    }
}

}  // namespace clavis

/*
 * Plays one accompaniment loop at a time on a single audio source and keeps a label and a pair of
 * play and stop buttons in step with it. Calls come in through the registered operations: the
 * toggle starts or stops the source, and each selection passes a list, an index and a label to
 * Select, which does the shared work. No playing state is stored here, so each decision asks the
 * source afresh. Source and ShowButtons put up with missing scene references by logging a warning,
 * and their callers rely on that instead of checking again.
 */
#include "sound/DrumManagerScript.h"

#include "engine/audio/scene/AudioFieldCodecs.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Text.h"

namespace clavis {

// Binds the fields and operations to the names the registry knows them by. The strings are
// separate from the member names, as with "Drums" for drums, so renaming a member leaves the
// registered name alone, while changing a string breaks whatever still uses the old one.
void DrumManagerScript::Register(TypeRegistry& registry) {
    registry.Register<DrumManagerScript>("DrumManagerScript")
        .Field("audioSource", &DrumManagerScript::audioSource)
        .Field("Drums", &DrumManagerScript::drums)
        .Field("Chords", &DrumManagerScript::chords)
        .Field("infoDrums", &DrumManagerScript::infoDrums)
        .Field("playStopButtons", &DrumManagerScript::playStopButtons)
        .Operation("PlayOrStopDrums", &DrumManagerScript::PlayOrStopDrums)
        .Operation("Drum1Active", &DrumManagerScript::Drum1Active)
        .Operation("Drum2Active", &DrumManagerScript::Drum2Active)
        .Operation("Drum3Active", &DrumManagerScript::Drum3Active)
        .Operation("Drum4Active", &DrumManagerScript::Drum4Active)
        .Operation("Drum5Active", &DrumManagerScript::Drum5Active)
        .Operation("Drum6Active", &DrumManagerScript::Drum6Active)
        .Operation("Drum7Active", &DrumManagerScript::Drum7Active)
        .Operation("Drum8Active", &DrumManagerScript::Drum8Active)
        .Operation("Drum9Active", &DrumManagerScript::Drum9Active)
        .Operation("Drum10Active", &DrumManagerScript::Drum10Active)
        .Operation("Drum11Active", &DrumManagerScript::Drum11Active)
        .Operation("Drum12Active", &DrumManagerScript::Drum12Active)
        .Operation("Chord1Active", &DrumManagerScript::Chord1Active)
        .Operation("Chord2Active", &DrumManagerScript::Chord2Active)
        .Operation("Chord3Active", &DrumManagerScript::Chord3Active)
        .Operation("Chord4Active", &DrumManagerScript::Chord4Active)
        .Operation("Chord5Active", &DrumManagerScript::Chord5Active)
        .Operation("Chord6Active", &DrumManagerScript::Chord6Active)
        .Operation("Chord7Active", &DrumManagerScript::Chord7Active)
        .Operation("Chord8Active", &DrumManagerScript::Chord8Active)
        .Operation("Chord9Active", &DrumManagerScript::Chord9Active)
        .Operation("Chord10Active", &DrumManagerScript::Chord10Active)
        .Operation("Chord11Active", &DrumManagerScript::Chord11Active)
        .Operation("Chord12Active", &DrumManagerScript::Chord12Active);
}

// A source found through GetComponent replaces whatever the audioSource field held. If none is
// found the field keeps its value, so a reference set beforehand still works.
void DrumManagerScript::Start() {
    // GetComponent yields a raw pointer, while the Ref is built from a shared one. Going through
    // shared_from_this joins the existing ownership; a new shared_ptr made from the raw pointer
    // would delete the source a second time.
    if (auto* source = GetComponent<audio::AudioSource>())
        audioSource = Ref<audio::AudioSource>(std::static_pointer_cast<audio::AudioSource>(source->shared_from_this()));
}

// A missing scene object or array element is a fault of the scene: it is named in
// the log and that step is left out, so the rest of the operation still happens.
void DrumManagerScript::ShowButtons(bool playVisible) {
    // An index past the end and an empty reference both come out as null, with one warning naming
    // the index, so the code below only has to test the pointer.
    auto button = [&](size_t index) -> GameObject* {
        GameObject* object = index < playStopButtons.size() ? playStopButtons[index].Get() : nullptr;
        if (!object) Log::Warning(Owner().Path() + ": DrumManagerScript.playStopButtons has no element " + std::to_string(index));
        return object;
    };
    // Both buttons are looked up before the branch, so a missing one is logged whichever state is
    // asked for, and the other is still switched.
    GameObject* play = button(0);
    GameObject* stop = button(1);
    if (playVisible) {
        if (play) play->SetActive(true);
        if (stop) stop->SetActive(false);
    } else {
        if (play) play->SetActive(false);
        if (stop) stop->SetActive(true);
    }
}

// Looks the source up on each call and logs when there is none. Callers return on null before
// touching the label or the buttons, so these don't announce a loop that cannot play.
audio::AudioSource* DrumManagerScript::Source() const {
    audio::AudioSource* source = audioSource.Get();
    if (!source) Log::Warning(Owner().Path() + ": DrumManagerScript has no audio source on its object");
    return source;
}

void DrumManagerScript::PlayOrStopDrums() {
    audio::AudioSource* source = Source();
    if (!source) return;
    // The argument to ShowButtons is the action to offer next, not the current state: after Stop
    // it is true, which brings up the play button.
    if (source->IsPlaying()) {
        source->Stop();
        ShowButtons(true);
    } else {
        source->Play();
        ShowButtons(false);
    }
}

void DrumManagerScript::Select(const std::vector<std::shared_ptr<audio::Clip>>& loops, size_t index, const char* label) {
    audio::AudioSource* source = Source();
    if (!source) return;
    // An index outside the list leaves the source's current clip in place and logs the label; the
    // label and start steps below still run.
    if (index < loops.size())
        source->SetClip(loops[index]);
    else
        Log::Warning(Owner().Path() + ": DrumManagerScript has no loop for \"" + label + "\"");
    if (Text* text = infoDrums.Get())
        text->SetText(label);
    else
        Log::Warning(Owner().Path() + ": DrumManagerScript.infoDrums is not set");
    // This has to be asked after SetClip, because replacing the clip can change the answer. Asked
    // earlier, a source that does not repeat could still report its old loop as playing, and the
    // new one would not be started.
    if (!source->IsPlaying()) {
        source->Play();
        ShowButtons(false);
    }
}

// Labels count from 1 and the list from 0, so "Drum 7 Active" passes index 6. With only ten loops
// in the list, Drum 11 passes index 10, which fails the size check in Select and is logged.
void DrumManagerScript::Drum1Active() { Select(drums, 0, "Drum 1 Active"); }
void DrumManagerScript::Drum2Active() { Select(drums, 1, "Drum 2 Active"); }
void DrumManagerScript::Drum3Active() { Select(drums, 2, "Drum 3 Active"); }
void DrumManagerScript::Drum4Active() { Select(drums, 3, "Drum 4 Active"); }
void DrumManagerScript::Drum5Active() { Select(drums, 4, "Drum 5 Active"); }
void DrumManagerScript::Drum6Active() { Select(drums, 5, "Drum 6 Active"); }
void DrumManagerScript::Drum7Active() { Select(drums, 6, "Drum 7 Active"); }
void DrumManagerScript::Drum8Active() { Select(drums, 7, "Drum 8 Active"); }
void DrumManagerScript::Drum9Active() { Select(drums, 8, "Drum 9 Active"); }
void DrumManagerScript::Drum10Active() { Select(drums, 9, "Drum 10 Active"); }
void DrumManagerScript::Drum11Active() { Select(drums, 10, "Drum 11 Active"); }
void DrumManagerScript::Drum12Active() { Select(drums, 11, "Drum 12 Active"); }
// The chord selections start again at index 0, but in their own list, so Chord 1 and Drum 1 share
// an index and not a clip.
void DrumManagerScript::Chord1Active() { Select(chords, 0, "Chord 1 Active"); }
void DrumManagerScript::Chord2Active() { Select(chords, 1, "Chord 2 Active"); }
void DrumManagerScript::Chord3Active() { Select(chords, 2, "Chord 3 Active"); }
void DrumManagerScript::Chord4Active() { Select(chords, 3, "Chord 4 Active"); }
void DrumManagerScript::Chord5Active() { Select(chords, 4, "Chord 5 Active"); }
void DrumManagerScript::Chord6Active() { Select(chords, 5, "Chord 6 Active"); }
void DrumManagerScript::Chord7Active() { Select(chords, 6, "Chord 7 Active"); }
void DrumManagerScript::Chord8Active() { Select(chords, 7, "Chord 8 Active"); }
void DrumManagerScript::Chord9Active() { Select(chords, 8, "Chord 9 Active"); }
void DrumManagerScript::Chord10Active() { Select(chords, 9, "Chord 10 Active"); }
void DrumManagerScript::Chord11Active() { Select(chords, 10, "Chord 11 Active"); }
void DrumManagerScript::Chord12Active() { Select(chords, 11, "Chord 12 Active"); }

}  // namespace clavis

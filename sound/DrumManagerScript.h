#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class GameObject;
class Text;
class TypeRegistry;

// The loop player: one audio source on its own object plays one accompaniment loop
// at a time. Twelve drum and twelve chord selections set the source's sample and the
// label; a play/stop toggle is shown as two buttons (element 0 play, element 1 stop).
//
// The playing state is always the source's own, asked at the moment of the call,
// never the visible button: a loop that does not repeat and ends by itself leaves
// the stop button showing, and the next toggle starts it again. A source that does
// not repeat reports not playing once its sample is replaced (its old note rings on
// only until the new one starts), so a selection always starts the loop it names;
// a repeating one switches at once and plays on. A loop played before its sample is
// rendered counts as playing and starts as soon as the sample is there.
//
//   from                         | event              | to
//   any, source playing          | PlayOrStopDrums    | source stopped, play button shown
//   any, source not playing      | PlayOrStopDrums    | source playing, stop button shown
//   source not playing after the | selection          | source playing the new loop, stop shown
//     sample was replaced        |                    |
//   source still playing after   | selection          | buttons unchanged, label names the loop
//   source playing, stop shown   | a loop that does   | source stopped, stop still shown
//                                |   not repeat ends  |
class DrumManagerScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;

    void PlayOrStopDrums();

    void Drum1Active();
    void Drum2Active();
    void Drum3Active();
    void Drum4Active();
    void Drum5Active();
    void Drum6Active();
    void Drum7Active();
    void Drum8Active();
    void Drum9Active();
    void Drum10Active();
    void Drum11Active();
    void Drum12Active();
    void Chord1Active();
    void Chord2Active();
    void Chord3Active();
    void Chord4Active();
    void Chord5Active();
    void Chord6Active();
    void Chord7Active();
    void Chord8Active();
    void Chord9Active();
    void Chord10Active();
    void Chord11Active();
    void Chord12Active();

private:
    // The one behaviour behind the 24 selections: sample, label, and a start if the
    // source is not playing once the sample is replaced.
    void Select(const std::vector<std::shared_ptr<audio::Clip>>& loops, size_t index, const char* label);
    void ShowButtons(bool playVisible);
    audio::AudioSource* Source() const;

    Ref<audio::AudioSource> audioSource;
    std::vector<std::shared_ptr<audio::Clip>> drums;
    std::vector<std::shared_ptr<audio::Clip>> chords;
    Ref<Text> infoDrums;
    std::vector<Ref<GameObject>> playStopButtons;
};

}  // namespace clavis

#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/core/Types.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class ChordFollowScript;
class GameObject;
class Image;
class Slider;
class Text;
class TypeRegistry;

// Shows what the loop player plays, from its audio source: the button of the loop
// set on the source is lit and underlined (the chosen loop), and while the source
// plays, a strip that stays in view with the panels closed names the loop's style
// and the tempo. It only watches: the loop player's buttons and label are its own.
//
// Arrays set in the scene run in parallel, one element per loop: `loops` (the
// samples the loop player sets), `names`, `buttons` (the image lit) and `marks`
// (the underline shown).
class LoopIndicatorScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Update() override;

    // What the strip reads: "<name>  ·  <tempo> BPM" (the name alone without a tempo slider).
    static std::string StripText(const std::string& name, const Slider* tempo);

private:
    void Show(const audio::Clip* clip, bool playing);

    Ref<audio::AudioSource> audioSource;
    std::vector<std::shared_ptr<audio::Clip>> loops;
    std::vector<std::string> names;
    std::vector<Ref<Image>> buttons;
    std::vector<Ref<GameObject>> marks;
    Color markedColor;
    Color plainColor;
    Ref<Slider> tempoSlider;
    Ref<GameObject> strip;  // shown while a loop plays
    Ref<Text> stripText;
    Ref<ChordFollowScript> chordFollow;  // optional: a loop it follows the chords with stands for its loop

    bool shown_ = false;
    const audio::Clip* shownClip_ = nullptr;
    bool shownPlaying_ = false;
    std::string shownText_;
};

}  // namespace clavis

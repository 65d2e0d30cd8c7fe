#pragma once
#include <string>
#include <vector>

#include "engine/audio/scene/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class TypeRegistry;

// While an instrument the player picked is still rendering, the loading overlay
// shows "Loading Piano 3" with its dots; it goes as soon as every key has its
// sample. Short waits show nothing: the overlay comes only after `delay` seconds,
// so a pick whose samples are ready (or nearly) never flickers.
//   _audioSource  the keys' audio sources (a pick is seen as their samples changing)
//   delay         seconds, 0.15 unless set
//   maxWait       seconds after which the overlay goes even if a sample never came
//                 (a note that failed to render), 30 unless set
// Nothing is shown for samples that nobody renders (stand-ins without a SoundFont)
// or in a headless run, which waits for each sample's rendering before it plays.
class InstrumentLoadingScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;
    void Update() override;

    bool IsShowing() const { return showing_; }

private:
    // The first key's sample, which every pick replaces.
    const audio::Clip* CurrentPick() const;
    bool AllReady() const;
    bool SamplesCanBeWaitedFor() const;
    std::string Caption() const;

    std::vector<Ref<audio::AudioSource>> audioSources;
    float delay_ = 0.15f;
    float maxWait_ = 30.0f;

    const audio::Clip* lastPick_ = nullptr;
    bool waiting_ = false;
    double pickedAt_ = 0;
    bool showing_ = false;
};

}  // namespace clavis

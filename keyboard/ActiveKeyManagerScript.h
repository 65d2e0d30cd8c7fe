#pragma once
#include <memory>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class Text;
class TypeRegistry;

// Chooses the instrument the keys play: each of the 36 operations puts its sample
// array into the keys' audio sources (element i into source i) and then names the
// instrument in the information label. Nothing else changes: no volume, no
// playback, no colour, nothing stored.
class ActiveKeyManagerScript : public Component {
public:
    using Samples = std::vector<std::shared_ptr<audio::Clip>>;

    static void Register(TypeRegistry& registry);

    void Piano1Set();
    void Piano2Set();
    void Piano3Set();
    void Piano4Set();
    void Piano5Set();
    void Piano6Set();
    void Piano7Set();
    void Piano8Set();
    void Piano9Set();
    void Piano10Set();
    void Piano11Set();
    void Piano12Set();
    void Bell1Set();
    void Bell2Set();
    void Bell3Set();
    void Bell4Set();
    void Bell5Set();
    void Bell6Set();
    void Flute1Set();
    void Flute2Set();
    void Flute3Set();
    void Flute4Set();
    void Flute5Set();
    void Flute6Set();
    void Other1Set();
    void Other2Set();
    void Other3Set();
    void Other4Set();
    void Other5Set();
    void Other6Set();
    void Other7Set();
    void Other8Set();
    void Other9Set();
    void Other10Set();
    void Other11Set();
    void Other12Set();

    // The instrument sets in declared order, with their label texts.
    struct Instrument {
        const char* name;
        Samples ActiveKeyManagerScript::*samples;
        const char* label;
    };
    static const std::vector<Instrument>& Instruments();

private:
    void Choose(const Instrument& instrument);

    std::vector<Ref<audio::AudioSource>> audioSources;
    Samples piano1;
    Samples piano2;
    Samples piano3;
    Samples piano4;
    Samples piano5;
    Samples piano6;
    Samples piano7;
    Samples piano8;
    Samples piano9;
    Samples piano10;
    Samples piano11;
    Samples piano12;
    Samples bell1;
    Samples bell2;
    Samples bell3;
    Samples bell4;
    Samples bell5;
    Samples bell6;
    Samples flute1;
    Samples flute2;
    Samples flute3;
    Samples flute4;
    Samples flute5;
    Samples flute6;
    Samples other1;
    Samples other2;
    Samples other3;
    Samples other4;
    Samples other5;
    Samples other6;
    Samples other7;
    Samples other8;
    Samples other9;
    Samples other10;
    Samples other11;
    Samples other12;
    Ref<Text> infoPianos;
};

}  // namespace clavis

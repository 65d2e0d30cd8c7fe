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

    std::vector<Ref<audio::AudioSource>> _audioSource;
    Samples Piano1;
    Samples Piano2;
    Samples Piano3;
    Samples Piano4;
    Samples Piano5;
    Samples Piano6;
    Samples Piano7;
    Samples Piano8;
    Samples Piano9;
    Samples Piano10;
    Samples Piano11;
    Samples Piano12;
    Samples Bell1;
    Samples Bell2;
    Samples Bell3;
    Samples Bell4;
    Samples Bell5;
    Samples Bell6;
    Samples Flute1;
    Samples Flute2;
    Samples Flute3;
    Samples Flute4;
    Samples Flute5;
    Samples Flute6;
    Samples Other1;
    Samples Other2;
    Samples Other3;
    Samples Other4;
    Samples Other5;
    Samples Other6;
    Samples Other7;
    Samples Other8;
    Samples Other9;
    Samples Other10;
    Samples Other11;
    Samples Other12;
    Ref<Text> infoPianos;
};

}  // namespace clavis

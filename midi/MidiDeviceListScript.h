#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class Text;
class TypeRegistry;

// Shows on `label` which MIDI input devices are connected ("MIDI in: JACK
// clavis:midi_in, Keystation 49"), "no MIDI device" when none is, and "no MIDI
// system" when neither ALSA nor JACK could be opened. Looked at every frame; the
// text changes only when the list does.
class MidiDeviceListScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Update() override;

    // The text for a list of device ids as the MIDI package names them.
    static std::string Describe(bool systemAvailable, const std::vector<std::string>& deviceIds);

private:
    Ref<Text> label;
};

}  // namespace clavis

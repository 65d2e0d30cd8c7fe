#pragma once
#include "engine/core/Component.h"

namespace clavis {

class SettingsStore;
class TypeRegistry;

// The application shell: the MIDI switch, closing, and (in its other files) the
// keyboard looks and the mixer controls. Its public operations are called by the
// controls of the screen and read their controls themselves.
class AppManagerScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void MidiActive();
    void MidiOff();
    void AppClose();

    void OnApplicationQuit() override;

private:
    SettingsStore& Settings() const;
};

}  // namespace clavis

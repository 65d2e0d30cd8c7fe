#pragma once
#include <string>
#include <vector>

#include "engine/platform/EngineOptions.h"
#include "engine/runtime/PlatformServices.h"

namespace clavis {

// The desktop's services: the settings file, xdg-open for links, the sound device
// named by --audio and the system MIDI backends (--midi), from the backends this
// build has. This is where a desktop backend is registered: a new one is its own
// folder and one entry here. Headless runs get no sound device and no system MIDI
// from here (the headless platform adds its offline renderer).
PlatformServices DesktopServices(const EngineOptions& options);

// The sound devices and MIDI systems this build can open, by name.
std::vector<std::string> DesktopAudioBackends();
std::vector<std::string> DesktopMidiBackends();

}  // namespace clavis

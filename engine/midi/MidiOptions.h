#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/midi/MidiParser.h"

namespace clavis::midi {

class MidiBackend;

// Makes one system MIDI backend (ALSA, JACK, ...), unopened; the platform decides
// which exist (see PlatformServices).
using MidiBackendFactory = std::function<std::unique_ptr<MidiBackend>()>;

// Which backends the MidiManager opens.
struct MidiOptions {
    // The system backends, tried in this order when MIDI starts.
    std::vector<MidiBackendFactory> backends;
    bool virtualDevice = true;

    size_t maxSysExBytes = MidiParser::kDefaultMaxSysExBytes;

    // Called on the main thread when MIDI starts and none of the system backends
    // can be reached, with the reasons; the program tells the user.
    std::function<void(const std::string& reasons)> onNoSystem;
};

}  // namespace clavis::midi

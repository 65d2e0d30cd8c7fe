#pragma once
#include <chrono>
#include <string_view>

#include "engine/core/Result.h"
#include "engine/midi/MidiEventPoster.h"

namespace clavis::midi {

// A way of reaching MIDI devices (the ALSA sequencer, JACK, the virtual device).
// Open, WatchForNewDevices and Close are called on the main thread; the backend
// reads devices on threads of its own and hands every event to the poster.
class MidiBackend {
public:
    virtual ~MidiBackend() = default;

    virtual std::string_view Name() const = 0;

    // Opens the backend and serves the devices present now. An error says, in a
    // few words, why the backend is not available; the backend is then closed.
    virtual Status Open(const MidiEventPoster& poster) = 0;

    // Opens devices that appear from now on, for `duration` (zero: until Close).
    // Devices that disappear are always closed and reported detached.
    virtual void WatchForNewDevices(std::chrono::milliseconds duration) {}

    // Stops every thread of the backend and closes its devices. Idempotent.
    virtual void Close() = 0;

    // Whether it rides on the sound device's connection (the JACK input on the JACK
    // sound device's client): it is then made again when that connection is.
    virtual bool RidesOnSoundDevice() const { return false; }
};

}  // namespace clavis::midi

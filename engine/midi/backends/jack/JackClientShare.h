#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <jack/types.h>

namespace clavis::midi {

// Runs on a JACK client's process thread at the start of every cycle.
using JackCycleHook = void (*)(void* context, jack_nframes_t frames);
// Runs on JACK's thread when the server goes away (no JACK calls, no waiting).
using JackShutdownHook = void (*)(void* context);

// A JACK client opened by someone else (the JACK audio device) that the JACK MIDI
// input puts its port on, so that one client carries audio and MIDI. Both pieces
// stay valid after their giver has closed: the client is closed when the last
// holder lets go, and a hook setter outliving the device just stores the hook.
struct JackClientShare {
    std::shared_ptr<jack_client_t> client;  // active
    // Installs the hook, or removes it when given nullptr. Once a removal returns,
    // the old hook is not running and will not run again.
    std::function<void(JackCycleHook hook, void* context)> setCycleHook;
    // The same for the server going away: the giver owns the client's one shutdown
    // callback and passes it on. May be empty (nothing is told then).
    std::function<void(JackShutdownHook hook, void* context)> setShutdownHook;
};

// Sees every event of the JACK MIDI input on the process thread, before the cycle's
// audio is rendered (a real-time start of a note): `bytes` is one whole message,
// `frame` its time on JACK's frame clock, `offset` its frame within the cycle. It
// runs in the real-time callback: no allocation, lock, log or wait.
struct JackEventListener {
    void (*onEvent)(void* context, const uint8_t* bytes, size_t size, uint32_t frame, uint32_t offset) = nullptr;
    void* context = nullptr;
};

}  // namespace clavis::midi

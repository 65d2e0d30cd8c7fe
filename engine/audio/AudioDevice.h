#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Result.h"

namespace clavis::audio {

class AudioEngine;

// What a caller asks of a device. Every field is a wish: the device reports what
// it got through SampleRate() and BlockFrames().
struct AudioDeviceOptions {
    int sampleRate = 48000;
    int blockFrames = 256;         // frames per callback; small keeps latency low
    std::string deviceName;        // backend-specific; empty picks the default device
    std::string clientName = "Clavis";  // how the program names itself to a sound server
    // Called from a thread of the device's own (never its audio callback) when the
    // owner should soon run the device's main-thread work, without input or frames:
    // the JACK device calls it when its server went away and once a second while it
    // tries to connect again. Must be quick and thread-safe (wake the main loop).
    std::function<void()> wake;
};

// A sound output that pulls audio from an AudioEngine. One class per backend,
// in backends/<name>/ (sdl, null; jack is written against this interface).
//
// Contract for a backend, all of Open and Close on the main thread:
//  1. Open decides the real sample rate, then calls
//       engine.AttachDevice(rate, RenderThread::Device)   // or ::Caller for offline
//     before its callback can run. AttachDevice prepares every effect for that rate.
//  2. From the audio callback only, it calls
//       engine.Render(interleavedStereo, frames)   or
//       engine.RenderPlanar(left, right, frames)
//     with any frame count (the engine splits long callbacks itself). These calls are
//     real-time safe: no allocation, no lock, no I/O. They fill every frame asked for.
//  3. Close stops the callback, waits until it can no longer run, then calls
//       engine.DetachDevice()
//     Close is idempotent and the destructor of a backend calls it.
// Open returns an error Status (and leaves the engine detached) when the device
// cannot be opened; the program then runs silent. The engine must outlive the open device.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual Status Open(AudioEngine& engine, const AudioDeviceOptions& options) = 0;
    virtual void Close() = 0;

    // Valid after a successful Open.
    virtual int SampleRate() const = 0;
    virtual int BlockFrames() const = 0;
    virtual std::string_view Name() const = 0;  // "sdl", "null", "jack"

    // Main thread, once a frame: a device that can lose its server reports and
    // reconnects here; Connected says whether it plays now.
    virtual void Poll() {}
    virtual bool Connected() const { return true; }
    // True when MIDI events stamped with a frame time (MidiEvent::time.jackFrame)
    // are on this device's own frame clock, so a note can start to the frame.
    virtual bool SharesMidiFrameClock() const { return false; }
};

}  // namespace clavis::audio

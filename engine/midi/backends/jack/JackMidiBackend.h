#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>

#include "engine/midi/MidiBackend.h"
#include "engine/midi/MidiDeviceInput.h"
#include "engine/midi/MidiEventRing.h"
#include "engine/midi/MidiParser.h"
#include "engine/midi/backends/jack/JackClientShare.h"
#include "engine/midi/ReaderWake.h"

namespace clavis::midi {

// MIDI through JACK: one input port "<client>:<port>" (clavis:midi_in), connected
// to every physical MIDI capture port, to which any JACK program can connect too.
// JACK merges everything connected into the one port, so it is one device, with
// the id "jack:<client>:<port>", reported attached when opened and detached when
// the JACK server goes away.
//
// The port sits either on a client of its own, or on a client shared with the JACK
// audio device (Settings::share), so that one client "clavis" carries both.
//
// libjack is used directly rather than through RtMidi: RtMidi's JACK input builds
// its messages (allocating) on the process thread, and cannot share a client.
// Here the process thread only copies each event into a lock-free ring (one whole
// event at a time) and wakes a reader thread, which parses and posts; the wake costs
// the process thread a system call only when the reader is asleep. Events carry
// their JACK frame time.
//
// Watching for new devices connects physical capture ports that appear later (for
// example from a bridge of ALSA ports into JACK), looking once a second.
class JackMidiBackend : public MidiBackend {
public:
    struct Settings {
        std::string clientName = "clavis";
        std::string portName = "midi_in";
        JackClientShare share;
        JackEventListener listener;
        size_t maxSysExBytes = MidiParser::kDefaultMaxSysExBytes;
    };

    explicit JackMidiBackend(Settings settings);
    ~JackMidiBackend() override;

    std::string_view Name() const override { return "jack"; }
    Status Open(const MidiEventPoster& poster) override;
    void WatchForNewDevices(std::chrono::milliseconds duration) override;
    void Close() override;
    bool RidesOnSoundDevice() const override { return ridesOnSoundDevice_; }

    // "clavis:midi_in" once open (JACK may have renamed the client if the name was taken).
    const std::string& PortName() const { return portName_; }
    std::string DeviceId() const { return "jack:" + portName_; }

    // Test seam: the ring the process thread writes (valid while open).
    MidiEventRing* Ring() { return ring_.get(); }

private:
    static int OnProcess(jack_nframes_t frames, void* self);
    static void OnCycle(void* self, jack_nframes_t frames);
    static void OnShutdown(void* self);
    void Process(jack_nframes_t frames);  // process thread: no allocation, lock or log
    void ReaderLoop();
    void ConnectPhysicalSources();
    void Release();

    Settings settings_;
    const bool ridesOnSoundDevice_;  // made on a shared client (which it lets go of when closed)
    jack_client_t* client_ = nullptr;
    std::shared_ptr<jack_client_t> sharedClient_;  // held while the port is on a shared client
    bool ownClient_ = false;
    bool hookInstalled_ = false;
    jack_port_t* port_ = nullptr;
    std::unique_ptr<MidiEventRing> ring_;
    std::string portName_;
    std::unique_ptr<MidiDeviceInput> input_;

    ReaderWake wake_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> serverGone_{false};
    std::atomic<uint32_t> dropped_{0};  // events that did not fit the ring buffer
    std::atomic<int64_t> watchUntilNanos_{-1};  // -1: not watching; 0: no end
    std::thread reader_;
};

}  // namespace clavis::midi

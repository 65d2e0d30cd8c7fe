#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi/MidiBackend.h"
#include "engine/midi/MidiDeviceInput.h"

class RtMidiIn;
class RtMidiOut;

namespace clavis::midi {

// MIDI through the ALSA sequencer (RtMidi). Every input port of every other
// sequencer client is a device: USB keyboards, Bluetooth LE keyboards paired
// through BlueZ, other programs. Clavis also shows its own writable port
// (virtualPortName) that other programs can connect to; bytes arriving there come
// from the device id "alsa:<virtualPortName>", which is never reported attached.
//
// A thread looks at the sequencer every pollInterval: ports that disappear are
// closed and reported detached; ports that appear are opened and reported attached
// while WatchForNewDevices is in force. Output ports of other clients are reported
// as output devices attached/detached (never opened: Clavis sends no MIDI).
//
// Device ids are "alsa:<client name>:<port name>"; the sequencer's client and port
// numbers are left out so that a keyboard plugged in again keeps its id. A second
// port with the same names gets " #2" and so on. The group is always 0: the
// sequencer gives a USB device one port per cable, so cables are told apart by id.
class AlsaMidiBackend : public MidiBackend {
public:
    struct Settings {
        std::string clientName = "Clavis";
        std::string virtualPortName = "Clavis MIDI In";
        std::chrono::milliseconds pollInterval{500};
        size_t maxSysExBytes = MidiParser::kDefaultMaxSysExBytes;
    };

    explicit AlsaMidiBackend(Settings settings);
    ~AlsaMidiBackend() override;

    std::string_view Name() const override { return "alsa"; }
    Status Open(const MidiEventPoster& poster) override;
    void WatchForNewDevices(std::chrono::milliseconds duration) override;
    void Close() override;

    // Turns "Client:Port 20:0" into "alsa:Client:Port".
    static std::string DeviceIdFor(const std::string& rtMidiPortName);

private:
    struct InputPort {
        std::unique_ptr<MidiDeviceInput> input;  // outlives `in`, whose thread calls it
        std::unique_ptr<RtMidiIn> in;
    };

    void PollLoop();
    void Rescan(bool openNew);
    bool IsOwnPort(const std::string& rtMidiPortName) const;
    std::string UniqueId(const std::string& base, const std::set<std::string>& taken) const;

    Settings settings_;
    MidiEventPoster poster_;
    bool open_ = false;

    std::unique_ptr<MidiDeviceInput> virtualInput_;
    std::unique_ptr<RtMidiIn> virtualPort_;
    std::unique_ptr<RtMidiIn> inputScanner_;
    std::unique_ptr<RtMidiOut> outputScanner_;

    // Poll thread only (and Close, after it has joined).
    std::map<std::string, InputPort> inputs_;          // by RtMidi port name
    std::map<std::string, std::string> outputs_;       // RtMidi port name -> device id

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool watching_ = false;
    std::chrono::steady_clock::time_point watchUntil_{};  // {} with watching_: no end
    std::thread poller_;
};

}  // namespace clavis::midi

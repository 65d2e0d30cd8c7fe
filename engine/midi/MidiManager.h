#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Ref.h"
#include "engine/midi/MidiBackend.h"
#include "engine/midi/MidiEvent.h"
#include "engine/midi/MidiOptions.h"
#include "engine/midi/backends/virtual/VirtualMidiBackend.h"
#include "engine/core/ThreadRules.h"

namespace clavis::midi {

// The MIDI device access package: opens the MIDI backends, and hands every device
// event to the registered scene objects on the main thread.
//
// Threads: every operation here is main-thread only. Backends read and parse on
// their own threads and post each event to `mainThread`; when the main loop runs
// the queue (at once, between frames), the manager calls every component of every
// registered object that is a MidiReceiver, in registration order. Objects that
// have been destroyed are skipped and forgotten.
//
// On Linux:
//  - InitializeMidi opens the ALSA sequencer, JACK and the virtual device (as the
//    options allow) and serves the devices present at once. Bluetooth LE MIDI
//    devices paired through BlueZ appear as ALSA sequencer ports, and there is no
//    permission to ask for, so the Bluetooth LE side is ready at once: onComplete
//    runs exactly once, inside the InitializeMidi call, after the backends opened.
//    If no backend could be opened one log line says so, and onComplete still runs.
//  - StartScanBluetoothLeDevices watches for new devices: sequencer ports and
//    physical JACK MIDI ports that appear from then on are opened and reported
//    attached, whether Bluetooth LE or USB. timeoutMs is how long the watch lasts;
//    0 (or less) means until TerminateMidi. Devices that disappear are reported
//    detached whether or not a watch is running.
//  - TerminateMidi closes every backend; events not yet delivered are dropped.
//    It may be called any number of times; the destructor calls it.
class MidiManager {
public:
    explicit MidiManager(MainThreadQueue& mainThread, MidiOptions options = {});
    ~MidiManager();
    MidiManager(const MidiManager&) = delete;
    MidiManager& operator=(const MidiManager&) = delete;

    // Registering an object twice has no further effect.
    void RegisterReceiver(GameObject& object);
    void UnregisterReceiver(GameObject& object);

    void InitializeMidi(std::function<void()> onComplete);
    void StartScanBluetoothLeDevices(int timeoutMs);
    void TerminateMidi();
    bool IsInitialized() const { return initialized_; }

    // The sound device connected anew (its server came back): each backend that
    // rides on it (MidiBackend::RidesOnSoundDevice) closes (it was reported detached
    // when the connection went) and is made and opened again by its factory on the
    // new connection, reported attached, and watching for devices if a watch that
    // lasts until TerminateMidi runs. Nothing while MIDI is not initialized.
    void ReopenBackendsOnSoundDevice();
    // The sound device lost its connection: the backends that ride on it close now,
    // so that they let go of the old connection before a new one is made.
    void CloseBackendsOnSoundDevice();

    // The byte-fed device of the headless runner and tests. Always valid; it takes
    // bytes only between InitializeMidi and TerminateMidi (and only when
    // MidiOptions::virtualDevice is set).
    VirtualMidiBackend& Virtual() { return virtual_; }

    // Whether a MIDI system (ALSA or JACK) was opened by InitializeMidi.
    bool SystemAvailable() const { return !backends_.empty(); }
    // The input devices attached now, in the order they came (as delivered on the
    // main thread; the virtual device's ids included).
    const std::vector<std::string>& InputDevices() const { return inputDevices_; }

    // While receivers are being called: the event they are handed (for its
    // timestamp). Null otherwise.
    const MidiEvent* DeliveringEvent() const { return delivering_; }

private:
    void Deliver(const MidiEvent& event);

    MainThreadQueue& mainThread_;
    MidiOptions options_;
    VirtualMidiBackend virtual_;
    std::vector<std::unique_ptr<MidiBackend>> backends_;
    std::vector<size_t> madeBy_;  // for each of backends_, its factory in options_.backends  // the system ones that opened
    std::vector<Ref<GameObject>> receivers_;
    // Posted events hold it weakly: once it is gone they are dropped.
    std::shared_ptr<const MidiEventPoster::Target> target_;
    const MidiEvent* delivering_ = nullptr;
    std::vector<std::string> inputDevices_;
    bool initialized_ = false;
    std::optional<std::chrono::milliseconds> watch_;  // the device watch asked for
    ThreadOwner owner_;  // the main thread
};

}  // namespace clavis::midi

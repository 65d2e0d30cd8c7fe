/*
 * Receives MIDI from the ALSA sequencer and keeps track of which ports of other programs and
 * devices exist. Open creates the program's own port, scans once on the caller's thread and then
 * starts a poll thread that repeats the scan until Close joins it. Messages don't pass through
 * that thread: RtMidi calls back on its own input threads, and each callback pushes the bytes into
 * the MidiDeviceInput of its port. The mutex guards only the stop and watch settings; the port
 * maps need no lock because the first scan ends before the poll thread starts and Close clears
 * them after joining it.
 */
#include "engine/midi/backends/alsa/AlsaMidiBackend.h"

#include <unistd.h>

#include <rtmidi/RtMidi.h>

#include "engine/core/Log.h"

namespace clavis::midi {

namespace {

constexpr const char* kSequencerDevice = "/dev/snd/seq";

// RtMidi reports through this instead of printing or throwing for warnings. It runs
// on the thread that made the call, or on RtMidi's input thread: never an audio thread.
void OnRtMidiError(RtMidiError::Type type, const std::string& text, void*) {
    // Warnings go to the debug log, since they don't stop MIDI from working; other error types are
    // logged as warnings.
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
        Log::Debug("MIDI (ALSA): " + text);
    else
        Log::Warning("MIDI (ALSA): " + text);
}

// RtMidi's input thread, one per open port.
void OnRtMidiMessage(double, std::vector<unsigned char>* bytes, void* user) {
    if (!bytes || bytes->empty()) return;
    // The pointer given to setCallback. The MidiDeviceInput has to outlive the RtMidiIn that calls
    // with it, which fixes the order of destruction wherever the two are released.
    auto* input = static_cast<MidiDeviceInput*>(user);
    // RtMidi's own time argument, a delta between messages, is ignored; the arrival is stamped
    // with the steady clock instead. The empty second field says that there is no JACK frame time.
    input->Push(std::span<const uint8_t>(bytes->data(), bytes->size()),
                MidiTimestamp{std::chrono::steady_clock::now(), std::nullopt});
}

// "Client:Port 20:0" -> "Client", the part before the first ':'.
std::string ClientNameOf(const std::string& portName) {
    // Without a colon, find returns npos and substr gives back the whole name.
    return portName.substr(0, portName.find(':'));
}

// Runs fn and turns a thrown RtMidiError into an error status that starts with `what`, so that it
// can't escape from the poll thread and end the program. Exceptions of other types pass through.
template <class Fn>
Status Guarded(const char* what, Fn&& fn) {
    try {
        fn();
        return {};
    } catch (const RtMidiError& error) {
        return Status::Error(std::string(what) + ": " + error.getMessage());
    }
}

}  // namespace

AlsaMidiBackend::AlsaMidiBackend(Settings settings) : settings_(std::move(settings)) {}

// Close joins the poll thread; destroying a std::thread that is still joinable would terminate the
// program.
AlsaMidiBackend::~AlsaMidiBackend() { Close(); }

std::string AlsaMidiBackend::DeviceIdFor(const std::string& rtMidiPortName) {
    std::string name = rtMidiPortName;
    // RtMidi appends " <client>:<port>" with the sequencer's numbers.
    size_t space = name.rfind(' ');
    // Only a tail with digits on both sides of a colon is cut off. "Keys:MIDI 1 24:0" becomes
    // "alsa:Keys:MIDI 1", while "Keys:MIDI 1" stays whole, because its tail "1" has no colon.
    if (space != std::string::npos) {
        std::string tail = name.substr(space + 1);
        size_t colon = tail.find(':');
        bool numeric = colon != std::string::npos && colon > 0 && colon + 1 < tail.size() &&
                       tail.find_first_not_of("0123456789:") == std::string::npos;
        if (numeric) name.resize(space);
    }
    return "alsa:" + name;
}

// Compares the client part only, so every port of a client with our name is left out, including
// the virtual port; opening that one would feed the program its own input twice. "System" is the
// sequencer's own client, with its timer and announce ports.
bool AlsaMidiBackend::IsOwnPort(const std::string& rtMidiPortName) const {
    std::string client = ClientNameOf(rtMidiPortName);
    return client == settings_.clientName || client == "System";
}

// Gives the first free id: with "alsa:K:M" and "alsa:K:M #2" taken, the result is "alsa:K:M #3".
// The result isn't added to `taken`; the caller has to do that before asking for the next one.
std::string AlsaMidiBackend::UniqueId(const std::string& base, const std::set<std::string>& taken) const {
    if (!taken.count(base)) return base;
    for (int n = 2;; ++n) {
        std::string candidate = base + " #" + std::to_string(n);
        if (!taken.count(candidate)) return candidate;
    }
}

Status AlsaMidiBackend::Open(const MidiEventPoster& poster) {
    Close();
    // Checked first so that a machine without the sequencer gets one plain reason
    // instead of the ALSA library's messages on standard error.
    if (access(kSequencerDevice, R_OK | W_OK) != 0)
        return Status::Error(std::string("no ALSA sequencer (") + kSequencerDevice + " is missing or not accessible)");

    poster_ = poster;
    // Created before the port, because the callback can run as soon as the port is open.
    virtualInput_ = std::make_unique<MidiDeviceInput>("alsa:" + settings_.virtualPortName, 0, poster_,
                                                      settings_.maxSysExBytes);
    Status status = Guarded("ALSA sequencer", [&] {
        inputScanner_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, settings_.clientName);
        inputScanner_->setErrorCallback(OnRtMidiError);
        outputScanner_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, settings_.clientName);
        outputScanner_->setErrorCallback(OnRtMidiError);
        virtualPort_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, settings_.clientName);
        virtualPort_->setErrorCallback(OnRtMidiError);
        // By default RtMidi drops SysEx, timing and active sensing messages; three times false
        // lets them all through.
        virtualPort_->ignoreTypes(false, false, false);
        // Set before the port opens, so that no early message ends up in RtMidi's queue, which
        // nothing here reads.
        virtualPort_->setCallback(OnRtMidiMessage, virtualInput_.get());
        virtualPort_->openVirtualPort(settings_.virtualPortName);
    });
    if (!status) {
        // The port goes before the input that its callback points to. open_ is still false, so a
        // later Close finds nothing more to release.
        virtualPort_.reset();
        outputScanner_.reset();
        inputScanner_.reset();
        virtualInput_.reset();
        poster_ = {};
        return status;
    }

    open_ = true;
    Rescan(true);  // the devices present now are served at once
    {
        // The Close at the top left stop_ set; unless it is cleared before the thread starts,
        // PollLoop would return at once.
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    poller_ = std::thread([this] { PollLoop(); });
    return {};
}

// A duration of zero or less means watching without end, stored as the empty time point. Call it
// after Open: Open begins with Close, which clears watching_.
void AlsaMidiBackend::WatchForNewDevices(std::chrono::milliseconds duration) {
    {
        std::lock_guard lock(mutex_);
        watching_ = true;
        watchUntil_ = duration.count() > 0 ? std::chrono::steady_clock::now() + duration
                                           : std::chrono::steady_clock::time_point{};
    }
    wake_.notify_one();
}

void AlsaMidiBackend::PollLoop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, settings_.pollInterval, [this] { return stop_; });
        if (stop_) break;
        auto now = std::chrono::steady_clock::now();
        // The scan that first finds the deadline passed already runs with openNew false, so it
        // closes ports but opens none.
        if (watching_ && watchUntil_ != std::chrono::steady_clock::time_point{} && now >= watchUntil_)
            watching_ = false;
        bool openNew = watching_;
        // Unlocked during the scan, so that Close and WatchForNewDevices never wait for the
        // sequencer. The loop condition checks stop_ again once the lock is back.
        lock.unlock();
        Rescan(openNew);
        lock.lock();
    }
}

void AlsaMidiBackend::Rescan(bool openNew) {
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    // Both lists are read before either map is touched. If listing fails, the maps stay as they
    // are and no device is wrongly reported as detached.
    Status listed = Guarded("listing sequencer ports", [&] {
        unsigned count = inputScanner_->getPortCount();
        for (unsigned i = 0; i < count; ++i) inputNames.push_back(inputScanner_->getPortName(i));
        count = outputScanner_->getPortCount();
        for (unsigned i = 0; i < count; ++i) outputNames.push_back(outputScanner_->getPortName(i));
    });
    if (!listed) {
        Log::Warning("MIDI (ALSA): " + listed.Message());
        return;
    }

    // Ports that are gone are removed before new ones are opened, which frees their ids. A
    // keyboard that moved from "K:M 20:0" to "K:M 24:0" between two scans is a new map key, yet
    // gets "alsa:K:M" again rather than "alsa:K:M #2".
    std::set<std::string> presentInputs(inputNames.begin(), inputNames.end());
    for (auto it = inputs_.begin(); it != inputs_.end();) {
        if (presentInputs.count(it->first)) {
            ++it;
            continue;
        }
        Log::Info("MIDI (ALSA): device gone: " + it->second.input->DeviceId());
        it->second.input->PostDeviceEvent(MidiEventKind::InputDeviceDetached);
        // Closing the port ends its callbacks before erase destroys the input they use.
        it->second.in.reset();
        it = inputs_.erase(it);
    }

    if (openNew) {
        std::set<std::string> takenIds;
        for (const auto& [name, port] : inputs_) takenIds.insert(port.input->DeviceId());
        for (unsigned i = 0; i < inputNames.size(); ++i) {
            const std::string& name = inputNames[i];
            // The map key is the full RtMidi name with its numbers, so a port that is already open
            // is recognised and not opened twice.
            if (name.empty() || IsOwnPort(name) || inputs_.count(name)) continue;
            InputPort port;
            port.input = std::make_unique<MidiDeviceInput>(UniqueId(DeviceIdFor(name), takenIds), 0, poster_,
                                                           settings_.maxSysExBytes);
            Status opened = Guarded("opening a port", [&] {
                port.in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, settings_.clientName);
                port.in->setErrorCallback(OnRtMidiError);
                port.in->ignoreTypes(false, false, false);
                // Moving `port` into the map below moves the unique_ptr, not the MidiDeviceInput
                // it owns, so this raw pointer stays valid.
                port.in->setCallback(OnRtMidiMessage, port.input.get());
                port.in->openPort(i, settings_.clientName + " input");
            });
            if (!opened) {
                Log::Warning("MIDI (ALSA): cannot open " + port.input->DeviceId() + ": " + opened.Message());
                // The name isn't entered in inputs_, so the next scan with openNew set tries this
                // port again.
                continue;
            }
            Log::Info("MIDI (ALSA): device attached: " + port.input->DeviceId());
            takenIds.insert(port.input->DeviceId());
            port.input->PostDeviceEvent(MidiEventKind::InputDeviceAttached);
            inputs_.emplace(name, std::move(port));
        }
    }

    std::set<std::string> presentOutputs(outputNames.begin(), outputNames.end());
    for (auto it = outputs_.begin(); it != outputs_.end();) {
        if (presentOutputs.count(it->first)) {
            ++it;
            continue;
        }
        poster_.Post(MidiEvent::DeviceEvent(MidiEventKind::OutputDeviceDetached, it->second));
        it = outputs_.erase(it);
    }
    if (openNew) {
        // Ids are kept unique among outputs only; an input and an output with the same names share
        // one id.
        std::set<std::string> takenIds;
        for (const auto& [name, id] : outputs_) takenIds.insert(id);
        for (const std::string& name : outputNames) {
            if (name.empty() || IsOwnPort(name) || outputs_.count(name)) continue;
            std::string id = UniqueId(DeviceIdFor(name), takenIds);
            takenIds.insert(id);
            outputs_.emplace(name, id);
            poster_.Post(MidiEvent::DeviceEvent(MidiEventKind::OutputDeviceAttached, id));
        }
    }
}

// Can be called repeatedly or without Open. The poll thread is joined first, since it uses the
// maps and scanners released below.
void AlsaMidiBackend::Close() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        watching_ = false;
    }
    wake_.notify_one();
    if (poller_.joinable()) poller_.join();
    if (!open_) return;
    open_ = false;

    // No detached events: MIDI as a whole is going away.
    for (auto& [name, port] : inputs_) port.in.reset();  // joins RtMidi's thread before the input it calls goes
    inputs_.clear();
    outputs_.clear();
    virtualPort_.reset();
    virtualInput_.reset();
    outputScanner_.reset();
    inputScanner_.reset();
    poster_ = {};
}

}  // namespace clavis::midi

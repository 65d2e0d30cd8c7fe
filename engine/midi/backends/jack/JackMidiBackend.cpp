/*
 * Carries JACK MIDI events from the process thread to a reader thread, which parses and posts
 * them. Open registers the port, builds the ring and the input, starts the reader and only then
 * lets JACK call Process, on its own client or through the hook of a shared one. Process copies
 * events into the ring and notifies the reader; ReaderLoop drains it, does the logging and
 * reconnecting that a real-time thread must not do, and reports a lost server. Release undoes all
 * this in the opposite direction: process side, reader, port or client, then buffers.
 */
#include "engine/midi/backends/jack/JackMidiBackend.h"

#include <jack/midiport.h>

#include "engine/core/Log.h"

namespace clavis::midi {

namespace {

// 65536 bytes. When the reader lags so far that an event no longer fits, Process drops that event
// and counts it.
constexpr size_t kRingBytes = 1 << 16;

// A plain integer lets a time point travel in the ring header and in an atomic; ReaderLoop turns
// it back.
int64_t SteadyNanos(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// libjack prints every failed connection attempt on standard error; a missing
// server is reported once, by Open, instead.
void Quiet(const char*) {}

}  // namespace

// ridesOnSoundDevice_ is settled here because Release lets go of settings_.share.client, after
// which settings_ can no longer tell.
JackMidiBackend::JackMidiBackend(Settings settings)
    : settings_(std::move(settings)), ridesOnSoundDevice_(settings_.share.client != nullptr) {}

JackMidiBackend::~JackMidiBackend() { Close(); }

Status JackMidiBackend::Open(const MidiEventPoster& poster) {
    Close();
    if (settings_.share.client) {
        sharedClient_ = settings_.share.client;
        client_ = sharedClient_.get();
        ownClient_ = false;
    } else {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
        jack_status_t status{};
        // JackNoStartServer keeps libjack from launching a server when none is running; the call
        // then returns null.
        client_ = jack_client_open(settings_.clientName.c_str(), JackNoStartServer, &status);
        if (!client_) return Status::Error("no JACK server running");
        ownClient_ = true;
    }

    port_ = jack_port_register(client_, settings_.portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port_) {
        Release();
        return Status::Error("cannot create the JACK port " + settings_.clientName + ":" + settings_.portName);
    }
    // Must be read before input_ is made, since DeviceId() is built from it.
    portName_ = jack_port_name(port_);
    ring_ = std::make_unique<MidiEventRing>(kRingBytes);
    ring_->LockMemory();
    input_ = std::make_unique<MidiDeviceInput>(DeviceId(), 0, poster, settings_.maxSysExBytes);

    // Reset before the reader and the callbacks exist, so a previous session's stop or lost server
    // cannot end this one.
    stop_ = false;
    serverGone_ = false;
    dropped_ = 0;
    watchUntilNanos_ = -1;
    reader_ = std::thread([this] { ReaderLoop(); });

    if (ownClient_) {
        // JACK wants callbacks set before activation. From jack_activate on, Process may run at
        // any moment, so the ring and port have to be ready by now.
        jack_set_process_callback(client_, OnProcess, this);
        jack_on_shutdown(client_, OnShutdown, this);
        if (jack_activate(client_) != 0) {
            Release();
            return Status::Error("cannot activate the JACK client " + settings_.clientName);
        }
    } else {
        // The server going away closes the port as it does on a client of our own.
        if (settings_.share.setShutdownHook) settings_.share.setShutdownHook(OnShutdown, this);
        settings_.share.setCycleHook(OnCycle, this);
        hookInstalled_ = true;
    }

    // Connections need an active client, hence after activation. Devices already present are
    // connected even if nobody asks for watching.
    ConnectPhysicalSources();
    if (portName_ != settings_.clientName + ":" + settings_.portName)
        Log::Warning("MIDI (JACK): the client name \"" + settings_.clientName + "\" was taken; the MIDI input is " +
                     portName_);
    input_->PostDeviceEvent(MidiEventKind::InputDeviceAttached);
    return {};
}

int JackMidiBackend::OnProcess(jack_nframes_t frames, void* self) {
    static_cast<JackMidiBackend*>(self)->Process(frames);
    return 0;
}

void JackMidiBackend::OnCycle(void* self, jack_nframes_t frames) {
    static_cast<JackMidiBackend*>(self)->Process(frames);
}

void JackMidiBackend::OnShutdown(void* self) {
    auto* backend = static_cast<JackMidiBackend*>(self);
    // The flag goes up before the wake so that the woken reader sees it. Notify would not do: it
    // skips a reader that is not waiting, and the reader's work test looks at the ring alone.
    backend->serverGone_ = true;
    backend->wake_.WakeNow();
}

void JackMidiBackend::Process(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(port_, frames);
    uint32_t count = jack_midi_get_event_count(buffer);
    if (count == 0) return;
    // Event times count from the cycle's start: with cycleStart 48000 and event.time 12, the
    // header holds frame 48012 while the listener also gets offset 12.
    jack_nframes_t cycleStart = jack_last_frame_time(client_);
    int64_t now = SteadyNanos(std::chrono::steady_clock::now());
    bool wrote = false;
    const JackEventListener& listener = settings_.listener;
    // The listener is served only on a shared client, whose process thread is also the audio
    // device's.
    const bool listening = listener.onEvent && !ownClient_;
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        if (listening) listener.onEvent(listener.context, event.buffer, event.size, cycleStart + event.time, event.time);
        MidiEventRing::Header header{cycleStart + event.time, static_cast<uint32_t>(event.size), now};
        // The listener has already seen an event that is dropped here. The drop is merely counted;
        // the reader logs it.
        if (!ring_->Write(header, std::span<const uint8_t>(event.buffer, event.size))) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        wrote = true;
    }
    // One notify per cycle, after all writes, however many events came.
    if (wrote) wake_.Notify();
}

void JackMidiBackend::ReaderLoop() {
    std::vector<uint8_t> bytes(ring_->MaxEventBytes());
    uint32_t reportedDrops = 0;
    bool reportedGone = false;
    auto lastLook = std::chrono::steady_clock::now();
    while (!stop_) {
        // The timeout keeps drops and the watch deadline looked at when no MIDI arrives. A stop is
        // not part of the work test; it gets through because Release sets stop_ before releasing
        // the semaphore, which remembers the release.
        wake_.Wait(std::chrono::milliseconds(1000), [this] { return !ring_->Empty(); });
        if (stop_) break;

        MidiEventRing::Header header;
        while (ring_->Read(header, bytes)) {
            MidiTimestamp time;
            time.received = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(header.steadyNanos));
            time.jackFrame = header.frame;
            input_->Push(std::span<const uint8_t>(bytes.data(), header.size), time);
        }

        uint32_t drops = dropped_.load(std::memory_order_relaxed);
        // Logs the growth since the last report: 5 reported and 8 now gives 3. Unsigned
        // subtraction stays right when the counter wraps.
        if (drops != reportedDrops) {
            Log::Warning("MIDI (JACK): " + std::to_string(drops - reportedDrops) +
                         " events were dropped (the reader fell behind)");
            reportedDrops = drops;
        }
        // Placed after the drain, so events already in the ring go to the input ahead of the
        // detach.
        if (serverGone_ && !reportedGone) {
            reportedGone = true;
            Log::Warning("MIDI (JACK): the JACK server has gone away; " + portName_ + " is closed");
            input_->PostDeviceEvent(MidiEventKind::InputDeviceDetached);
        }
        auto now = std::chrono::steady_clock::now();
        // Playing wakes this loop far more often than once a second; lastLook holds the port scan
        // to that pace.
        if (!serverGone_ && now - lastLook >= std::chrono::seconds(1)) {
            lastLook = now;
            int64_t until = watchUntilNanos_.load();
            // An expired deadline ends watching without a last look; 0 skips this test and keeps
            // watching.
            if (until > 0 && SteadyNanos(now) >= until) {
                watchUntilNanos_ = -1;
                until = -1;
            }
            if (until >= 0) ConnectPhysicalSources();
        }
    }
}

// A capture port is an output from JACK's point of view, hence JackPortIsOutput. While watching, a
// source that someone disconnected by hand is connected again at the next look.
void JackMidiBackend::ConnectPhysicalSources() {
    if (!client_ || !port_) return;
    const char** sources = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput);
    if (!sources) return;
    for (const char** source = sources; *source; ++source) {
        if (jack_port_connected_to(port_, *source)) continue;
        if (jack_connect(client_, *source, portName_.c_str()) == 0)
            Log::Info(std::string("MIDI (JACK): connected ") + *source + " to " + portName_);
    }
    jack_free(sources);
}

void JackMidiBackend::WatchForNewDevices(std::chrono::milliseconds duration) {
    if (!client_) return;
    // Zero or a negative duration means no end. The reader is not woken; it picks the value up on
    // a later pass.
    watchUntilNanos_ = duration.count() > 0 ? SteadyNanos(std::chrono::steady_clock::now() + duration) : 0;
}

void JackMidiBackend::Close() {
    if (!client_) return;
    Release();
}

// Also cleans up after an Open that failed halfway, so the port, the hook and the reader may each
// be missing.
void JackMidiBackend::Release() {
    // Stop the process side first, so nothing writes the ring buffer or reads the port.
    if (ownClient_) {
        jack_deactivate(client_);  // after the server went away too: it stops the client's thread
    } else if (hookInstalled_) {
        settings_.share.setCycleHook(nullptr, nullptr);
        if (settings_.share.setShutdownHook) settings_.share.setShutdownHook(nullptr, nullptr);
        hookInstalled_ = false;
    }
    stop_ = true;
    wake_.WakeNow();
    if (reader_.joinable()) reader_.join();

    if (ownClient_) {
        jack_client_close(client_);  // also drops the port
    } else if (port_ && !serverGone_) {
        // A shared client may still be carrying audio, so only the port is taken off it.
        jack_port_unregister(client_, port_);
    }
    client_ = nullptr;
    // Every hold on a shared client goes: libjack keeps its per-process state of a
    // server for as long as any client of it is open, and a client opened on a
    // restarted server while an old one lingers works on that stale state.
    sharedClient_.reset();
    settings_.share.client.reset();
    port_ = nullptr;
    ownClient_ = false;
    ring_.reset();
    input_.reset();
}

}  // namespace clavis::midi

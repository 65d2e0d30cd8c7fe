#include "engine/audio/backends/jack/JackAudioDevice.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"

namespace clavis::audio {

// A hook (the cycle's or the shutdown's), shared between the device and the
// setters it hands out. Removal waits for a running hook with the active/inside pair
// (both sequentially consistent): either the JACK thread sees active == false, or
// the remover sees inside == true and waits.
template <class Hook>
struct JackAudioDevice::HookSlot {
    std::atomic<Hook> hook{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<bool> active{false};
    std::atomic<bool> inside{false};

    void Set(Hook newHook, void* newContext) {
        active = false;
        while (inside) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!newHook) return;
        hook = newHook;
        context = newContext;
        active = true;
    }

    // JACK's thread.
    template <class... Args>
    void Run(Args... args) {
        inside = true;
        if (active) hook.load()(context.load(), args...);
        inside = false;
    }
};

namespace {

void Quiet(const char*) {}

std::string Lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

JackAudioDevice::JackAudioDevice()
    : hook_(std::make_shared<HookSlot<CycleHook>>()), shutdownHook_(std::make_shared<HookSlot<ShutdownHook>>()) {}

JackAudioDevice::~JackAudioDevice() { Close(); }

std::function<void(JackAudioDevice::CycleHook, void*)> JackAudioDevice::CycleHookSetter() const {
    // The setter captures its own reference to the slot rather than the device, so calling it
    // after the device is destroyed still reaches a live slot.
    return [slot = hook_](CycleHook hook, void* context) { slot->Set(hook, context); };
}

std::function<void(JackAudioDevice::ShutdownHook, void*)> JackAudioDevice::ShutdownHookSetter() const {
    return [slot = shutdownHook_](ShutdownHook hook, void* context) { slot->Set(hook, context); };
}

Status JackAudioDevice::Open(AudioEngine& engine, const AudioDeviceOptions& options) {
    Close();
    engine_ = &engine;
    options_ = options;
    Status connected = Connect();
    if (!connected) {
        engine_ = nullptr;
        return connected;
    }
    watchStop_ = false;
    watch_ = std::thread([this] { WatchLoop(); });
    return connected;
}

// Sleeps until the server goes away, then wakes the owner at once and every second
// until a connection is back, so that ReportStatus runs without input or frames.
void JackAudioDevice::WatchLoop() {
    while (true) {
        if (serverLost_.load(std::memory_order_acquire) || reconnecting_)
            (void)watchSignal_.try_acquire_for(kReconnectInterval);
        else
            watchSignal_.acquire();
        if (watchStop_) return;
        if (options_.wake && (serverLost_.load(std::memory_order_acquire) || reconnecting_)) options_.wake();
    }
}

void JackAudioDevice::StopWatch() {
    if (!watch_.joinable()) return;
    watchStop_ = true;
    watchSignal_.release();
    watch_.join();
}

Status JackAudioDevice::Connect() {
    std::string wanted = Lower(options_.clientName.empty() ? "clavis" : options_.clientName);
    // libjack prints its attempts on standard error; the result is reported here once.
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status{};
    jack_client_t* raw = jack_client_open(wanted.c_str(), JackNoStartServer, &status);
    if (!raw) return Status::Error("JACK: no JACK server running (start one, or choose another audio output)");
    // The deleter runs when the last holder lets go, which may be a user of SharedClient rather
    // than this device.
    client_ = std::shared_ptr<jack_client_t>(raw, [](jack_client_t* c) { jack_client_close(c); });
    // Without JackUseExactName the server may alter a taken name to make it unique, so the real
    // one is read back.
    clientName_ = jack_get_client_name(raw);
    if (clientName_ != wanted) Log::Warning("JACK: the client name \"" + wanted + "\" was taken; using " + clientName_);

    const char* names[2] = {"out_l", "out_r"};
    for (int c = 0; c < 2; ++c) {
        ports_[c] = jack_port_register(raw, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!ports_[c]) {
            client_.reset();
            ports_[0] = ports_[1] = nullptr;
            return Status::Error(std::string("JACK: cannot create the output port ") + names[c]);
        }
    }

    sampleRate_ = static_cast<int>(jack_get_sample_rate(raw));
    blockFrames_ = static_cast<int>(jack_get_buffer_size(raw));
    // The counters start over with each client. The reported copies must be reset along with them,
    // or the next difference would be taken against the old client's total.
    xruns_ = 0;
    serverLost_ = false;
    reportedXruns_ = 0;
    reportedLoss_ = false;
    jack_set_process_callback(raw, OnProcess, this);
    jack_set_xrun_callback(raw, OnXrun, this);
    jack_set_buffer_size_callback(raw, OnBufferSize, this);
    jack_on_shutdown(raw, OnShutdown, this);

    // Attached before activation, because OnProcess may run and render as soon as jack_activate
    // takes effect.
    engine_->AttachDevice(sampleRate_, RenderThread::Device);
    if (jack_activate(raw) != 0) {
        engine_->DetachDevice();
        client_.reset();
        ports_[0] = ports_[1] = nullptr;
        return Status::Error("JACK: cannot activate the client " + clientName_);
    }
    // Connections can be made only once the client is active.
    ConnectToPlayback();
    Log::Info("JACK: playing as " + clientName_ + " at " + std::to_string(sampleRate_) + " Hz, " +
              std::to_string(blockFrames_.load()) + " frames per cycle");
    return {};
}

void JackAudioDevice::ConnectToPlayback() {
    const char** playback =
        jack_get_ports(client_.get(), nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (!playback || !playback[0]) {
        Log::Info("JACK: no playback ports to connect to; connect " + PortName(0) + " and " + PortName(1) +
                  " yourself");
    } else {
        // With a single playback port both channels go to it, and JACK mixes them there.
        const char* right = playback[1] ? playback[1] : playback[0];
        jack_connect(client_.get(), jack_port_name(ports_[0]), playback[0]);
        jack_connect(client_.get(), jack_port_name(ports_[1]), right);
    }
    if (playback) jack_free(playback);
}

void JackAudioDevice::Close() {
    StopWatch();
    Disconnect();
    engine_ = nullptr;
    reconnecting_ = false;
}

void JackAudioDevice::Disconnect() {
    if (!client_) return;
    // Once deactivated the process callback cannot run again. Also after the server
    // went away: it stops the client's own thread, which may still be winding down.
    jack_deactivate(client_.get());
    if (engine_) engine_->DetachDevice();
    ReportXruns();
    // The hooks belong to this client's MIDI port: they must not run on another one.
    hook_->Set(nullptr, nullptr);
    shutdownHook_->Set(nullptr, nullptr);
    if (!serverLost_) {
        for (auto*& port : ports_) {
            if (port) jack_port_unregister(client_.get(), port);
            port = nullptr;
        }
    }
    ports_[0] = ports_[1] = nullptr;
    client_.reset();  // closes the client unless the MIDI input still holds it
    sampleRate_ = 0;
    blockFrames_ = 0;
}

void JackAudioDevice::ReportXruns() {
    uint32_t xruns = xruns_.load(std::memory_order_relaxed);
    if (xruns != reportedXruns_) {
        // With 3 xruns already reported and a count of 5, this logs 2 new ones and 5 in all.
        Log::Warning("JACK: " + std::to_string(xruns - reportedXruns_) + " xrun(s), " + std::to_string(xruns) +
                     " in all");
        reportedXruns_ = xruns;
    }
}

void JackAudioDevice::ReportStatus() {
    ReportXruns();
    const auto now = std::chrono::steady_clock::now();
    if (client_ && serverLost_ && !reportedLoss_) {
        reportedLoss_ = true;
        Log::Error("JACK: the JACK server has gone away; Clavis goes on without sound and plays again as soon as a "
                   "JACK server is back");
        Disconnect();
        // Set after Disconnect, which leaves engine_ alone; from here the branch below retries,
        // the first time one interval from now.
        reconnecting_ = engine_ != nullptr;
        nextAttempt_ = now + kReconnectInterval;
        return;
    }
    if (!reconnecting_ || now < nextAttempt_) return;
    // Moved on before the attempt, so a failing one also waits a full interval. Its error is not
    // logged, which keeps a long outage from filling the log.
    nextAttempt_ = now + kReconnectInterval;
    if (Connect()) {
        reconnecting_ = false;
        Log::Info("JACK: a JACK server is back; sound is on again");
    }
}

std::string JackAudioDevice::PortName(int channel) const {
    if (!client_ || channel < 0 || channel > 1 || !ports_[channel]) return {};
    return jack_port_name(ports_[channel]);
}

int JackAudioDevice::OnProcess(jack_nframes_t frames, void* self) {
    auto* device = static_cast<JackAudioDevice*>(self);
    // Runs before rendering, so what the hook hands to the engine can still count in this cycle.
    device->hook_->Run(frames);
    auto* left = static_cast<float*>(jack_port_get_buffer(device->ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(device->ports_[1], frames));
    // This cycle's first frame on JACK's frame clock (the MIDI input stamps its events
    // on the same one) and, near enough, on the steady clock (events from other backends).
    jack_client_t* client = device->client_.get();
    RenderClock clock;
    clock.deviceFrame = jack_last_frame_time(client);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    // Steps back from now to the start of the cycle: 256 frames late at 48000 Hz is 256 *
    // 1000000000 / 48000 = 5333333 ns. The product needs 64 bits, and max keeps the divisor above
    // zero.
    clock.steadyNanos = now - int64_t{jack_frames_since_cycle_start(client)} * 1000000000 / std::max(1, device->sampleRate_);
    device->engine_->RenderPlanar(left, right, static_cast<int>(frames), &clock);
    return 0;
}

int JackAudioDevice::OnXrun(void* self) {
    static_cast<JackAudioDevice*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int JackAudioDevice::OnBufferSize(jack_nframes_t frames, void* self) {
    // Kept for BlockFrames and the log; rendering goes by the frame count each cycle passes in.
    static_cast<JackAudioDevice*>(self)->blockFrames_.store(static_cast<int>(frames), std::memory_order_relaxed);
    return 0;
}

void JackAudioDevice::OnShutdown(void* self) {
    auto* device = static_cast<JackAudioDevice*>(self);
    device->serverLost_.store(true, std::memory_order_release);
    device->shutdownHook_->Run();
    device->watchSignal_.release();
}

}  // namespace clavis::audio

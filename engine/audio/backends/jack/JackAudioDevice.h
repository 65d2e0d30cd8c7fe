#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

#include <jack/jack.h>

#include "engine/audio/AudioDevice.h"

namespace clavis::audio {

// Plays through a JACK server: a client named options.clientName in lower case
// ("clavis" by default) with the ports out_l and out_r, connected to the first two
// physical playback ports when there are any. The server decides the sample rate
// and the block size; the engine renders straight into the port buffers, whatever
// the block size is from cycle to cycle.
//
// Open fails with a plain message when no JACK server runs (it never starts one).
//
// The process callback only renders (and runs the cycle hook, below): it never
// allocates, locks, logs or waits. It tells the engine where each cycle lies on
// JACK's frame clock, the clock the MIDI input stamps its events with, so that a
// note played from a MIDI event starts to the frame one period after the event. Xruns and the loss of the server are counted
// there with atomics; ReportStatus, on the main thread, writes them to the log.
//
// When the server goes away, ReportStatus says so once, lets the engine go on
// silently (detached), and tries every second to connect again; once a server is
// back it plays on as before, with the same engine and options. None of that waits
// for input or frames: a thread of the device's own calls options.wake when the
// server went away and once a second while reconnecting, so that the owner runs
// ReportStatus even in an idle window or without one. The JACK MIDI input shares the
// old client and does not follow by itself: its hooks are removed with that client,
// and its owner opens it again on SharedClient() once Connected() is back. Every
// holder of the old SharedClient() must let go of it before the device connects
// again (close the MIDI input when the loss is reported): libjack keeps its state
// of a server for as long as any client of that server is open in the process.
//
// The same client can carry the JACK MIDI input (the port clavis:midi_in): give
// the MIDI options SharedClient(), CycleHookSetter() and ShutdownHookSetter(). They
// stay safe to use after Close or destruction; the client itself closes when its
// last holder lets go.
class JackAudioDevice final : public AudioDevice {
public:
    using CycleHook = void (*)(void* context, jack_nframes_t frames);
    using ShutdownHook = void (*)(void* context);

    JackAudioDevice();
    ~JackAudioDevice() override;

    Status Open(AudioEngine& engine, const AudioDeviceOptions& options) override;
    void Close() override;
    int SampleRate() const override { return sampleRate_; }
    int BlockFrames() const override { return blockFrames_.load(std::memory_order_relaxed); }
    std::string_view Name() const override { return "jack"; }

    // Main thread (once a frame is plenty): logs xruns since the last call and the
    // loss of the server, once; after a loss, tries to connect again every second.
    void ReportStatus();
    void Poll() override { ReportStatus(); }
    bool Connected() const override { return client_ != nullptr; }
    bool SharesMidiFrameClock() const override { return true; }
    uint32_t XrunCount() const { return xruns_.load(std::memory_order_relaxed); }
    bool ServerLost() const { return serverLost_.load(std::memory_order_acquire); }

    // "clavis:out_l", "clavis:out_r" (channel 0, 1); empty while closed.
    std::string PortName(int channel) const;
    const std::string& ClientName() const { return clientName_; }

    std::shared_ptr<jack_client_t> SharedClient() const { return client_; }
    // Work to run at the start of each process cycle, before rendering (the MIDI
    // input reading its port). Installing replaces; nullptr removes, and a removal
    // returns only once the old hook cannot be running.
    std::function<void(CycleHook hook, void* context)> CycleHookSetter() const;
    // Work to run when the server goes away (on JACK's thread: no JACK calls, no
    // waiting), for the MIDI input on the same client. Same rules as the cycle hook.
    std::function<void(ShutdownHook hook, void* context)> ShutdownHookSetter() const;

    template <class Hook>
    struct HookSlot;  // shared with the setters handed out

private:
    static int OnProcess(jack_nframes_t frames, void* self);
    static int OnXrun(void* self);
    static int OnBufferSize(jack_nframes_t frames, void* self);
    static void OnShutdown(void* self);
    void ConnectToPlayback();
    Status Connect();     // a client, its ports, attached to engine_ and running
    void Disconnect();    // stops and closes the client; engine_ stays for a reconnection
    void ReportXruns();
    void WatchLoop();
    void StopWatch();

    static constexpr std::chrono::seconds kReconnectInterval{1};

    AudioEngine* engine_ = nullptr;
    AudioDeviceOptions options_;
    std::atomic<bool> reconnecting_{false};
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::shared_ptr<jack_client_t> client_;
    std::shared_ptr<HookSlot<CycleHook>> hook_;
    std::shared_ptr<HookSlot<ShutdownHook>> shutdownHook_;
    // Calls options_.wake when the server goes and while reconnecting.
    std::thread watch_;
    std::counting_semaphore<1 << 30> watchSignal_{0};
    std::atomic<bool> watchStop_{false};
    jack_port_t* ports_[2] = {nullptr, nullptr};
    std::string clientName_;
    int sampleRate_ = 0;
    std::atomic<int> blockFrames_{0};
    std::atomic<uint32_t> xruns_{0};
    std::atomic<bool> serverLost_{false};
    uint32_t reportedXruns_ = 0;
    bool reportedLoss_ = false;
};

}  // namespace clavis::audio

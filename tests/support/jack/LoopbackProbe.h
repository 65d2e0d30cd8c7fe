#pragma once
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/jack/Recording.h"

namespace clavis::test {

// A JACK client that plays another program from outside: MIDI outputs that send
// messages at chosen frame times, and audio inputs that record what comes back.
// All times are absolute frame times, JACK's 32-bit frame clock unwrapped to 64 bits.
//
// Threads: everything here is the calling (test) thread's; the process callback
// only copies samples and sends the queued messages, and never waits.
class LoopbackProbe {
public:
    LoopbackProbe(const std::string& name, int midiOutputs, int audioInputs, double recordSeconds);
    ~LoopbackProbe();
    LoopbackProbe(const LoopbackProbe&) = delete;
    LoopbackProbe& operator=(const LoopbackProbe&) = delete;

    bool Ok() const { return client_ != nullptr; }
    const std::string& Problem() const { return problem_; }
    int SampleRate() const { return sampleRate_; }
    int Period() const;

    std::string MidiOutput(int index) const;
    std::string AudioInput(int index) const;
    bool Connect(const std::string& from, const std::string& to);
    // Polls until the port exists (other programs register theirs when they are ready).
    bool WaitForPort(const std::string& port, std::chrono::milliseconds timeout) const;
    // Full names of the ports matching a regular expression, type and flags.
    std::vector<std::string> Ports(const std::string& pattern, const char* type, unsigned long flags) const;

    // About the frame time now.
    uint64_t Now() const;
    uint64_t Frames(double seconds) const { return static_cast<uint64_t>(seconds * sampleRate_); }

    // Queues a message of up to three bytes to leave `output` at frame `at`. Calls
    // must come in order of time. Returns its number for SentAt, or -1 when the
    // queue is full or the message too long.
    int Schedule(int output, uint64_t at, std::initializer_list<uint8_t> bytes);
    // The frame the message left at: `at`, or the start of the first cycle after it
    // when that frame had passed already (see LateMessages). Empty until sent.
    std::optional<uint64_t> SentAt(int message) const;
    uint32_t LateMessages() const { return late_.load(std::memory_order_relaxed); }

    // Records every input from the next cycle on (again from the start when called again).
    void StartRecording();
    uint64_t RecordedUntil() const;
    bool WaitRecordedUntil(uint64_t frame, std::chrono::milliseconds timeout) const;
    Recording Take(int input) const;

    // Xruns the server reported since this client started.
    uint32_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }

private:
    struct Message {
        uint64_t at = 0;
        int output = 0;
        uint8_t size = 0;
        uint8_t bytes[3] = {0, 0, 0};
        std::atomic<uint64_t> sentAt{0};  // frame + 1; 0 while not sent
    };
    static constexpr int kMaxMessages = 1 << 16;
    static constexpr int kMaxOutputs = 8;

    static int OnProcess(jack_nframes_t frames, void* self);
    static int OnXrun(void* self);
    void Process(jack_nframes_t frames);

    std::string problem_;
    jack_client_t* client_ = nullptr;
    int sampleRate_ = 48000;
    std::vector<jack_port_t*> midiOutputs_;
    std::vector<jack_port_t*> audioInputs_;
    std::vector<std::vector<float>> buffers_;

    std::unique_ptr<Message[]> messages_;
    std::atomic<int> scheduled_{0};
    int nextToSend_ = 0;      // process thread
    bool recording_ = false;  // process thread
    std::atomic<uint32_t> late_{0};

    std::atomic<uint64_t> cycleStart_{0};  // unwrapped; its low 32 bits are JACK's frame time
    std::atomic<bool> running_{false};
    std::atomic<bool> recordRequested_{false};
    std::atomic<uint64_t> recordStart_{0};
    std::atomic<size_t> recorded_{0};
    std::atomic<uint32_t> xruns_{0};
};

}  // namespace clavis::test

#pragma once
#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace clavis::test {

// A JACK client that stands where other programs would: it records two audio
// inputs (in_l, in_r) and sends MIDI from midi_out.
class JackProbe {
public:
    explicit JackProbe(const std::string& name = "clavis_probe", double recordSeconds = 2.0);
    ~JackProbe();

    bool Ok() const { return client_ != nullptr; }
    jack_client_t* Client() const { return client_; }
    std::string Port(const char* shortName) const { return name_ + ":" + shortName; }
    bool Connect(const std::string& from, const std::string& to);
    bool Exists(const std::string& port) const;
    bool Connected(const std::string& port, const std::string& other) const;

    // Sent at the start of the next cycle; waits while an earlier message is pending.
    void SendMidi(std::span<const uint8_t> bytes);

    size_t FramesRecorded() const { return recorded_.load(std::memory_order_acquire); }
    // Waits (up to `timeoutSeconds`) until `frames` more frames have been recorded.
    bool WaitFrames(size_t frames, double timeoutSeconds = 10.0) const;
    std::vector<float> Recorded(int channel) const;
    // Xruns the server reported since this client started: cycles a client missed.
    uint32_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }

private:
    static int OnProcess(jack_nframes_t frames, void* self);
    static int OnXrun(void* self);

    std::string name_;
    jack_client_t* client_ = nullptr;
    jack_port_t* inputs_[2] = {nullptr, nullptr};
    jack_port_t* midiOut_ = nullptr;
    std::vector<float> buffers_[2];
    std::atomic<size_t> recorded_{0};
    std::array<uint8_t, 64> midi_{};
    std::atomic<size_t> midiSize_{0};
    std::atomic<uint32_t> xruns_{0};
};

}  // namespace clavis::test

/*
 * Records audio and sends MIDI inside a JACK process callback while the test's thread waits
 * outside. The two threads use no lock: recorded_ publishes how many frames of the fixed buffers
 * are filled, and midiSize_ passes a one-message buffer to and fro, non-zero meaning that the
 * callback has yet to take it. Construction leaves either an active client or a null client_, for
 * which the connection and port queries return false.
 */
#include "tests/jack/JackProbe.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace clavis::test {

JackProbe::JackProbe(const std::string& name, double recordSeconds) {
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client_) return;
    // The server may change a name that is already taken, so the name it granted is the one Port()
    // has to build on.
    name_ = jack_get_client_name(client_);
    size_t capacity = static_cast<size_t>(recordSeconds * jack_get_sample_rate(client_));
    for (int c = 0; c < 2; ++c) {
        // Sized before activation, so the callback need not allocate and the storage does not move
        // while the other thread reads it.
        buffers_[c].assign(capacity, 0.0f);
        inputs_[c] = jack_port_register(client_, c == 0 ? "in_l" : "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // JACK wants callbacks set before jack_activate, after which its thread may call them at any
    // moment.
    jack_set_process_callback(client_, OnProcess, this);
    jack_set_xrun_callback(client_, OnXrun, this);
    if (!inputs_[0] || !inputs_[1] || !midiOut_ || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackProbe::~JackProbe() {
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

bool JackProbe::Connect(const std::string& from, const std::string& to) {
    return client_ && jack_connect(client_, from.c_str(), to.c_str()) == 0;
}

bool JackProbe::Exists(const std::string& port) const {
    return client_ && jack_port_by_name(client_, port.c_str()) != nullptr;
}

bool JackProbe::Connected(const std::string& port, const std::string& other) const {
    jack_port_t* p = client_ ? jack_port_by_name(client_, port.c_str()) : nullptr;
    return p && jack_port_connected_to(p, other.c_str());
}

void JackProbe::SendMidi(std::span<const uint8_t> bytes) {
    while (midiSize_.load(std::memory_order_acquire) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A message longer than midi_ is cut to its 64 bytes; an empty one stores 0 below and sends
    // nothing.
    size_t size = std::min(bytes.size(), midi_.size());
    std::memcpy(midi_.data(), bytes.data(), size);
    // Stored after the copy, with release, so that the callback sees the whole message once it
    // sees a size.
    midiSize_.store(size, std::memory_order_release);
}

bool JackProbe::WaitFrames(size_t frames, double timeoutSeconds) const {
    size_t target = FramesRecorded() + frames;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // The target is capped at the buffer's end, where recorded_ stops rising. With 96000 frames of
    // room, a wait for 48000 begun at 60000 returns true at 96000 instead of timing out.
    while (FramesRecorded() < std::min(target, buffers_[0].size())) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<float> JackProbe::Recorded(int channel) const {
    // The callback writes only beyond this count, so the copy does not overlap its writes.
    size_t frames = FramesRecorded();
    return std::vector<float>(buffers_[channel].begin(), buffers_[channel].begin() + frames);
}

int JackProbe::OnXrun(void* self) {
    static_cast<JackProbe*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int JackProbe::OnProcess(jack_nframes_t frames, void* self) {
    auto* probe = static_cast<JackProbe*>(self);
    void* midi = jack_port_get_buffer(probe->midiOut_, frames);
    // JACK requires this in each cycle before events are written, even when there is nothing to
    // send.
    jack_midi_clear_buffer(midi);
    if (size_t size = probe->midiSize_.load(std::memory_order_acquire)) {
        jack_midi_event_write(midi, 0, probe->midi_.data(), size);
        probe->midiSize_.store(0, std::memory_order_release);
    }
    // Relaxed is enough, since only this callback writes recorded_.
    size_t at = probe->recorded_.load(std::memory_order_relaxed);
    // Shrinks to the room left and then to 0: 96000 frames in cycles of 128 are full after 750
    // cycles, and later audio is dropped.
    size_t n = std::min<size_t>(frames, probe->buffers_[0].size() - at);
    for (int c = 0; c < 2; ++c) {
        auto* in = static_cast<const float*>(jack_port_get_buffer(probe->inputs_[c], frames));
        std::copy(in, in + n, probe->buffers_[c].begin() + at);
    }
    probe->recorded_.store(at + n, std::memory_order_release);
    return 0;
}

}  // namespace clavis::test

/*
 * Sends timed MIDI messages through a JACK server and records the audio that comes back, with both
 * on one 64-bit frame clock. The constructor opens the client, registers ports, allocates the
 * buffers and waits for the first cycle. After that the test thread and the process callback hand
 * work over through atomics: Schedule fills a slot and raises scheduled_, Process sends it and
 * stores sentAt; StartRecording raises a flag that Process clears; recorded_ tells Take how many
 * samples it may read. Process walks the message queue once, front to back, so messages must be
 * scheduled in order of time.
 */
#include "tests/support/jack/LoopbackProbe.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace clavis::test {

namespace {
// Swallows JACK's own messages; a failed open or set-up is reported through problem_ instead.
void Quiet(const char*) {}
}  // namespace

LoopbackProbe::LoopbackProbe(const std::string& name, int midiOutputs, int audioInputs, double recordSeconds)
    : messages_(std::make_unique<Message[]>(kMaxMessages)) {
    // Both hooks are global to the process. They go in before the open, so that a failed open
    // prints nothing either.
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status{};
    // With JackNoStartServer the open fails when no server runs, instead of launching one.
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client_) {
        problem_ = "cannot open the JACK client " + name + " (is the server running?)";
        return;
    }
    sampleRate_ = static_cast<int>(jack_get_sample_rate(client_));
    // Asking for more than kMaxOutputs fails the set-up below, since Process keeps its output
    // buffers in a fixed array of that length.
    bool ports = midiOutputs <= kMaxOutputs;
    for (int i = 0; i < std::min(midiOutputs, kMaxOutputs); ++i) {
        std::string port = "midi_out_" + std::to_string(i + 1);
        midiOutputs_.push_back(jack_port_register(client_, port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0));
        ports &= midiOutputs_.back() != nullptr;
    }
    // Frames per input at the server's rate: 2.5 seconds at 48000 give 120000. Buffers get their
    // full size here, so that the process thread need not allocate.
    size_t capacity = static_cast<size_t>(recordSeconds * sampleRate_);
    for (int i = 0; i < audioInputs; ++i) {
        std::string port = "in_" + std::to_string(i + 1);
        audioInputs_.push_back(jack_port_register(client_, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        ports &= audioInputs_.back() != nullptr;
        buffers_.emplace_back(capacity, 0.0f);
    }
    // JACK takes callbacks only while the client is inactive. Process may run as soon as
    // jack_activate is called, so ports and buffers must be complete by then.
    jack_set_process_callback(client_, OnProcess, this);
    jack_set_xrun_callback(client_, OnXrun, this);
    if (!ports || jack_activate(client_) != 0) {
        problem_ = "cannot set up the JACK client " + name;
        jack_client_close(client_);
        client_ = nullptr;
        return;
    }
    // The first cycle sets cycleStart_, the base of Now(). If none comes within ten seconds the
    // client stays open and problem_ gives the reason.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!running_.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!running_.load()) problem_ = "the JACK server runs no cycles";
}

LoopbackProbe::~LoopbackProbe() {
    if (!client_) return;
    jack_deactivate(client_);
    jack_client_close(client_);
}

int LoopbackProbe::Period() const { return client_ ? static_cast<int>(jack_get_buffer_size(client_)) : 0; }

std::string LoopbackProbe::MidiOutput(int index) const { return jack_port_name(midiOutputs_.at(index)); }

std::string LoopbackProbe::AudioInput(int index) const { return jack_port_name(audioInputs_.at(index)); }

bool LoopbackProbe::Connect(const std::string& from, const std::string& to) {
    if (!client_) return false;
    int result = jack_connect(client_, from.c_str(), to.c_str());
    // EEXIST means the two ports are connected already, which is what the caller wanted.
    return result == 0 || result == EEXIST;
}

bool LoopbackProbe::WaitForPort(const std::string& port, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (client_) {
        // Looked up before the deadline is checked, so a timeout of zero still tries once.
        if (jack_port_by_name(client_, port.c_str())) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> LoopbackProbe::Ports(const std::string& pattern, const char* type, unsigned long flags) const {
    std::vector<std::string> names;
    if (!client_) return names;
    const char** ports = jack_get_ports(client_, pattern.c_str(), type, flags);
    for (const char** port = ports; port && *port; ++port) names.emplace_back(*port);
    if (ports) jack_free(ports);
    return names;
}

// Adds the time since the cycle began to cycleStart_. The subtraction is done in 32 bits, so it
// survives the wrap of JACK's clock: with the cycle at 4294967280 and JACK's clock at 48, the
// difference is 64 and the result 4294967344. A negative difference gives the cycle's start.
uint64_t LoopbackProbe::Now() const {
    uint64_t cycle = cycleStart_.load(std::memory_order_acquire);
    if (!client_) return cycle;
    int32_t ahead = static_cast<int32_t>(jack_frame_time(client_) - static_cast<uint32_t>(cycle));
    return ahead > 0 ? cycle + static_cast<uint64_t>(ahead) : cycle;
}

int LoopbackProbe::Schedule(int output, uint64_t at, std::initializer_list<uint8_t> bytes) {
    int index = scheduled_.load(std::memory_order_relaxed);
    // Slots are not reused, so the probe takes 65536 messages in its lifetime. An output that does
    // not exist is refused too, as Process uses the number as an index unchecked.
    if (index >= kMaxMessages || bytes.size() > 3 || output < 0 || output >= static_cast<int>(midiOutputs_.size()))
        return -1;
    Message& message = messages_[index];
    message.at = at;
    message.output = output;
    message.size = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), message.bytes);
    // The release store publishes the filled slot; raised any earlier, Process could send a
    // half-written message.
    scheduled_.store(index + 1, std::memory_order_release);
    return index;
}

std::optional<uint64_t> LoopbackProbe::SentAt(int message) const {
    if (message < 0 || message >= kMaxMessages) return std::nullopt;
    uint64_t sent = messages_[message].sentAt.load(std::memory_order_acquire);
    if (sent == 0) return std::nullopt;
    return sent - 1;
}

// Returns once Process has reset the counters and cleared the flag, so RecordedUntil() no longer
// reports an earlier take. Gives up after ten seconds.
void LoopbackProbe::StartRecording() {
    recordRequested_.store(true, std::memory_order_release);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recordRequested_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The frame just past the last one recorded: a start of 1000 with 256 samples gives 1256.
uint64_t LoopbackProbe::RecordedUntil() const {
    size_t recorded = recorded_.load(std::memory_order_acquire);
    return recorded ? recordStart_.load(std::memory_order_relaxed) + recorded : 0;
}

bool LoopbackProbe::WaitRecordedUntil(uint64_t frame, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (RecordedUntil() < frame) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The buffers do not grow, so a frame beyond their end would only use up the timeout.
        if (!buffers_.empty() && recorded_.load() >= buffers_[0].size()) return false;  // full
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

Recording LoopbackProbe::Take(int input) const {
    Recording recording;
    recording.sampleRate = sampleRate_;
    size_t recorded = recorded_.load(std::memory_order_acquire);
    recording.firstFrame = recordStart_.load(std::memory_order_relaxed);
    const auto& buffer = buffers_.at(input);
    recording.samples.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(recorded));
    return recording;
}

int LoopbackProbe::OnProcess(jack_nframes_t frames, void* self) {
    static_cast<LoopbackProbe*>(self)->Process(frames);
    return 0;
}

int LoopbackProbe::OnXrun(void* self) {
    static_cast<LoopbackProbe*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Runs on JACK's process thread, so it must not lock, allocate or wait. The clock comes first,
// because both the MIDI offsets and the recording position are counted from this cycle's start.
void LoopbackProbe::Process(jack_nframes_t frames) {
    // Unwrap JACK's 32-bit frame time.
    uint32_t start32 = jack_last_frame_time(client_);
    // The first cycle takes JACK's value as it is; later ones add the 32-bit difference. From
    // 4294967168 to a wrapped 0 that is 128, giving 4294967296.
    uint64_t start = cycleStart_.load(std::memory_order_relaxed);
    start = running_.load(std::memory_order_relaxed) ? start + static_cast<uint32_t>(start32 - static_cast<uint32_t>(start))
                                                     : start32;
    cycleStart_.store(start, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    const uint64_t end = start + frames;

    void* outputs[kMaxOutputs] = {};
    for (size_t i = 0; i < midiOutputs_.size(); ++i) {
        outputs[i] = jack_port_get_buffer(midiOutputs_[i], frames);
        // JACK wants a MIDI output buffer cleared in every cycle before events are written to it.
        jack_midi_clear_buffer(outputs[i]);
    }
    int scheduled = scheduled_.load(std::memory_order_acquire);
    // With a cycle of 128 frames from 1000, a message at 1050 goes out at offset 50; one at 1130
    // waits for the next cycle and gets offset 2.
    while (nextToSend_ < scheduled && messages_[nextToSend_].at < end) {
        Message& message = messages_[nextToSend_];
        uint64_t at = message.at;
        if (at < start) {
            late_.fetch_add(1, std::memory_order_relaxed);
            at = start;
        }
        jack_midi_event_write(outputs[message.output], static_cast<jack_nframes_t>(at - start), message.bytes,
                              message.size);
        message.sentAt.store(at + 1, std::memory_order_release);
        ++nextToSend_;
    }

    if (recordRequested_.load(std::memory_order_acquire)) {
        recorded_.store(0, std::memory_order_release);
        recordStart_.store(start, std::memory_order_release);
        // Cleared last, since StartRecording returns on seeing it false and the counters must be
        // reset by then.
        recordRequested_.store(false, std::memory_order_release);
        recording_ = true;
    }
    if (!recording_ || buffers_.empty()) return;
    // By frame time: cycles that never ran (an xrun) leave silence in their place, so
    // that every later frame stays where its time says.
    const size_t capacity = buffers_[0].size();
    // With recordStart_ at 1000 and 128 samples held, a cycle at 1256 gives at = 256: samples 128
    // to 255 become silence. Once the buffer is full, n is 0.
    size_t at = std::min<size_t>(start - recordStart_.load(std::memory_order_relaxed), capacity);
    size_t n = std::min<size_t>(frames, capacity - at);
    const size_t before = recorded_.load(std::memory_order_relaxed);
    for (size_t c = 0; c < audioInputs_.size(); ++c) {
        // The gap is written explicitly because the buffer may still hold samples of an earlier
        // take.
        if (at > before) std::fill(buffers_[c].begin() + static_cast<std::ptrdiff_t>(before),
                                   buffers_[c].begin() + static_cast<std::ptrdiff_t>(at), 0.0f);
        auto* in = static_cast<const float*>(jack_port_get_buffer(audioInputs_[c], frames));
        std::copy(in, in + n, buffers_[c].begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Stored after the copying, so that a reader who sees the new count also sees the samples.
    recorded_.store(at + n, std::memory_order_release);
}

}  // namespace clavis::test

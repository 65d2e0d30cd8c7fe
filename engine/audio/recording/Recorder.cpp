/*
 * Runs a recording from start to stop: audio flows from the engine's tap through its ring to a
 * writer thread and into a sink, while key events gather in memory and become a MIDI file when
 * Stop is called. A non-null sink_ marks the audio half as running and a non-empty midiPath_ the
 * MIDI half, so either can run alone. Stop has to disarm the tap, let the audio thread leave it
 * and join the writer before it reads the writer's results or frees the sink.
 */
#include "engine/audio/recording/Recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/WavRecorder.h"
#include "engine/core/Log.h"

namespace clavis::audio {

namespace {

// Now() subtracts the tap's start time from this value, so both must come from the steady clock,
// which changes to the system time do not move.
int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class WavFileSink final : public FrameSink {
public:
    Status Open(const std::string& path, int sampleRate) { return wav_.Open(path, sampleRate, 2, WavRecorder::Format::Float32); }
    Status Write(const float* interleaved, int frames) override { return wav_.Write(interleaved, frames); }
    Status Finish() override {
        wav_.Close();
        return {};
    }

private:
    WavRecorder wav_;
};

// Creates `path` only if nothing is there yet.
bool CreateNew(const std::filesystem::path& path) {
    // O_EXCL makes the existence check and the creation one step, so two programs cannot both
    // claim a name. The empty file stays behind to hold it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The value of XDG_MUSIC_DIR in a user-dirs.dirs file: XDG_MUSIC_DIR="$HOME/Music".
std::filesystem::path MusicDirFromUserDirs(const std::filesystem::path& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    // A file that cannot be opened ends the loop at once and yields the empty path, which sends
    // DefaultFolder on to its next choice.
    while (std::getline(in, line)) {
        const std::string key = "XDG_MUSIC_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With home "/home/user", the value "$HOME/Music" becomes "/home/user/Music". A result
        // that is not absolute is passed over and the search goes on.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

}  // namespace

Recorder::Recorder(AudioEngine& engine) : engine_(engine) {}

Recorder::~Recorder() {
    // Destroying a std::thread that is still joinable ends the program, so a running recording is
    // stopped here, which joins the writer.
    if (IsRecording()) {
        Result<std::string> stopped = Stop();
        Log::Info(stopped ? *stopped : stopped.Message());
    }
}

std::filesystem::path Recorder::DefaultFolder() {
    const char* homeVar = std::getenv("HOME");
    const std::string home = homeVar && *homeVar ? homeVar : "/tmp";
    std::filesystem::path music;
    if (const char* env = std::getenv("XDG_MUSIC_DIR"); env && *env == '/') music = env;
    if (music.empty()) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        std::filesystem::path dirs = (config && *config == '/' ? std::filesystem::path(config) : std::filesystem::path(home) / ".config") /
                                     "user-dirs.dirs";
        music = MusicDirFromUserDirs(dirs, home);
    }
    if (music.empty()) music = std::filesystem::path(home) / "Music";
    return music / "Clavis";
}

Result<RecordingFiles> Recorder::StartInFolder(const std::filesystem::path& folder) {
    using R = Result<RecordingFiles>;
    if (IsRecording()) return R::Error("a recording is running already");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return R::Error(folder.string() + ": cannot make the recordings folder (" + error.message() + ")");

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "Clavis %Y-%m-%d %H-%M-%S", &local);
    RecordingFiles files;
    // Both names must be free for a stem to count. If only the .mid is taken, the new .wav is
    // removed again and the next number is tried, up to 999.
    for (int n = 1; n < 1000 && files.wav.empty(); ++n) {
        const std::string stem = std::string(stamp) + (n > 1 ? " " + std::to_string(n) : "");
        const std::filesystem::path wav = folder / (stem + ".wav");
        const std::filesystem::path midi = folder / (stem + ".mid");
        if (!CreateNew(wav)) continue;
        if (!CreateNew(midi)) {
            std::filesystem::remove(wav, error);
            continue;
        }
        files = {wav.string(), midi.string()};
    }
    if (files.wav.empty()) return R::Error(folder.string() + ": cannot make a new recording file there");

    if (Status started = StartAudio(files.wav); !started) return R::Error(started.Message());
    // Without its MIDI half the recording is given up, so the audio that has just begun is stopped
    // too.
    if (Status started = StartMidi(files.midi); !started) {
        Stop();
        return R::Error(started.Message());
    }
    return files;
}

Status Recorder::StartAudio(const std::string& path) {
    if (RecordingAudio()) return Status::Error("an audio recording is running already");
    auto sink = std::make_unique<WavFileSink>();
    if (Status opened = sink->Open(path, engine_.SampleRate()); !opened) return opened;
    // Kept for Stop's message; a sink handed in directly leaves it empty and the message then
    // names no path.
    wavPath_ = path;
    return StartAudio(std::move(sink));
}

Status Recorder::StartAudio(std::unique_ptr<FrameSink> sink) {
    if (RecordingAudio()) return Status::Error("an audio recording is running already");
    if (!sink) return Status::Error("no sink to record into");
    sink_ = std::move(sink);
    // Everything the writer thread uses is set before the thread starts. From then on skipFrames_
    // and writeStatus_ belong to that thread until Stop has joined it.
    skipFrames_ = engine_.OutputLatencyFrames();
    framesWritten_ = 0;
    writeStatus_ = {};
    reportedLoss_ = false;
    stopWriter_ = false;
    // Arm empties the ring by reading it, and the ring allows one reader at a time, so this must
    // come before the writer starts.
    engine_.Tap().Arm();
    writer_ = std::thread([this] { WriterLoop(); });
    return {};
}

Status Recorder::StartMidi(const std::string& path) {
    if (RecordingMidi()) return Status::Error("a MIDI recording is running already");
    {
        // Append mode tests that the path can be written without cutting off what it holds; the
        // real writing waits until Stop.
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe) return Status::Error(path + ": cannot write the MIDI file");
    }
    midiPath_ = path;
    events_.clear();
    // Both clocks are noted because Now() picks between them later, depending on how the engine is
    // rendering.
    midiStartNanos_ = SteadyNanos();
    midiStartFrame_ = engine_.RenderedFrames();
    return {};
}

void Recorder::WriterLoop() {
    std::vector<float> buffer(2 * 4096);
    FrameRing& ring = engine_.Tap().Ring();
    for (;;) {
        // The flag is read before the ring. Once it is set, an empty read proves that nothing is
        // left; the other order could miss a block written between the two reads.
        const bool stopping = stopWriter_.load(std::memory_order_acquire);
        size_t frames = ring.Read(buffer.data(), 4096);
        if (frames == 0) {
            if (stopping) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        size_t skip = 0;
        if (skipFrames_ > 0) {
            // The latency may span several reads: with 5000 frames to skip, the first full read
            // drops 4096 and the next one 904.
            skip = std::min(frames, static_cast<size_t>(skipFrames_));
            skipFrames_ -= static_cast<int>(skip);
        }
        // After a failed write the loop still empties the ring but leaves the sink alone, so
        // writeStatus_ keeps the first error.
        if (frames > skip && writeStatus_) {
            if (Status written = sink_->Write(buffer.data() + 2 * skip, static_cast<int>(frames - skip)); !written)
                writeStatus_ = written;
        }
        framesWritten_.fetch_add(frames - skip, std::memory_order_relaxed);
    }
    if (Status finished = sink_->Finish(); !finished && writeStatus_) writeStatus_ = finished;
}

Result<std::string> Recorder::Stop() {
    if (!IsRecording()) return Result<std::string>::Error("no recording is running");
    std::string message;
    Status failure;
    if (RecordingAudio()) {
        RecordingTap& tap = engine_.Tap();
        // Disarming comes first, so that later blocks stay out of the ring while the wait below
        // runs.
        tap.Disarm();
        // The audio thread may be inside a block that still writes to the ring; two
        // more finished blocks mean it is not (the writer reads that block too).
        if (engine_.RendersOnDeviceThread()) {
            const uint64_t blocks = engine_.CompletedBlocks();
            // The deadline keeps Stop from hanging when the device no longer finishes blocks.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (engine_.CompletedBlocks() < blocks + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stopWriter_ = true;
        writer_.join();
        const double seconds = double(framesWritten_.load()) / std::max(1, engine_.SampleRate());
        // The loss is reported in frames and milliseconds: 2400 frames at 48000 Hz are 2400 * 1000
        // / 48000 = 50 ms.
        const uint64_t dropped = tap.DroppedFrames();
        char length[32];
        std::snprintf(length, sizeof length, "%.1f s", seconds);
        message = std::string("recorded ") + length + (wavPath_.empty() ? std::string() : " to " + wavPath_);
        if (dropped > 0)
            message += "; " + std::to_string(dropped) + " frames (" + std::to_string(dropped * 1000 / std::max(1, engine_.SampleRate())) +
                       " ms) were lost: the disk could not keep up";
        if (!writeStatus_) failure = writeStatus_;
        // Freeing the sink also turns RecordingAudio() false, and is possible only now that the
        // writer has been joined.
        sink_.reset();
        wavPath_.clear();
    }
    if (RecordingMidi()) {
        // Counted before the events are moved away.
        const size_t count = events_.size();
        Status written = MidiFileWriter::Write(midiPath_, std::move(events_));
        // An audio failure takes precedence; the MIDI file is written either way.
        if (!written && failure) failure = written;
        message += (message.empty() ? "recorded " : "; ") + std::to_string(count) + " MIDI events to " + midiPath_;
        events_.clear();
        midiPath_.clear();
    }
    if (!failure) return Result<std::string>::Error(failure.Message());
    return message;
}

// Picks the clock that matches the rendering. Offline, frames are counted: a start at frame 48000
// and 72000 rendered so far give 0.5 s at 48000 Hz. Otherwise steady time is used, measured from
// the first captured block when there is one.
double Recorder::Now() const {
    const RecordingTap& tap = const_cast<AudioEngine&>(engine_).Tap();
    const bool offline = engine_.DeviceAttached() && !engine_.RendersOnDeviceThread();
    const double rate = std::max(1, engine_.SampleRate());
    if (RecordingAudio() && tap.Started()) {
        if (offline) return double(engine_.RenderedFrames() - tap.StartFrame()) / rate;
        return double(SteadyNanos() - tap.StartNanos()) * 1e-9;
    }
    if (RecordingAudio() && engine_.DeviceAttached()) return 0.0;  // before the first recorded block
    // Without audio (or without a device at all) the MIDI file keeps time on its own.
    if (offline) return double(engine_.RenderedFrames() - midiStartFrame_) / rate;
    return double(SteadyNanos() - midiStartNanos_) * 1e-9;
}

void Recorder::Add(uint8_t status, int data1, int data2) {
    if (!RecordingMidi()) return;
    events_.push_back({std::max(0.0, Now()), status, static_cast<uint8_t>(std::clamp(data1, 0, 127)),
                       static_cast<uint8_t>(std::clamp(data2, 0, 127))});
}

// A note on with velocity 0 means note off in MIDI, so the softest stroke is sent as 1.
void Recorder::NoteOn(int note, int velocity) { Add(0x90, note, std::max(1, velocity)); }
void Recorder::NoteOff(int note) { Add(0x80, note, 0); }
void Recorder::PitchWheel(int value) {
    value = std::clamp(value, 0, 16383);
    // The 14-bit value is split into two 7-bit halves, low one first: 8192 becomes 0 and 64.
    Add(0xE0, value & 0x7F, value >> 7);
}

uint64_t Recorder::DroppedFrames() const { return RecordingAudio() ? const_cast<AudioEngine&>(engine_).Tap().DroppedFrames() : 0; }

void Recorder::Poll() {
    // StartAudio clears reportedLoss_, so each recording can warn once.
    if (!RecordingAudio() || reportedLoss_ || DroppedFrames() == 0) return;
    reportedLoss_ = true;
    Log::Warning("recording: the disk cannot keep up with the recording; some sound is lost (the count comes when it stops)");
}

}  // namespace clavis::audio

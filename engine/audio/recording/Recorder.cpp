/*
 * Records the engine's sound to a WAV file and the played notes to a MIDI file, each alone or both
 * together. Audio goes from the engine's tap through a ring to a writer task; MIDI events wait in
 * pending_ until the same task appends them. Starting, stopping, playing and Poll belong to the
 * owner's thread, and filesMutex_ and pendingMutex_ guard what it shares with the writer. The
 * writer cannot end a recording itself: when a write fails it sets failed_, and the next Poll
 * calls Stop.
 */
#include "engine/audio/recording/Recorder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/recording/WavFileWriter.h"
#include "engine/core/HomeFolder.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadRules.h"
#include "engine/core/ThreadTaskRunner.h"

namespace clavis::audio {

namespace {

// The same clock must be behind the tap's StartNanos, because Now subtracts one from the other.
int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The value of XDG_MUSIC_DIR in a user-dirs.dirs file: XDG_MUSIC_DIR="$HOME/Music".
std::filesystem::path MusicDirFromUserDirs(const std::filesystem::path& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_MUSIC_DIR=";
        // The key has to open the line, so a commented-out entry is passed over.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With home "/home/me" the value "$HOME/Music" becomes "/home/me/Music". A result that is
        // empty or not absolute is skipped and the search goes on.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

constexpr const char* kAudioRunning = "an audio recording is running already";
constexpr const char* kMidiRunning = "a MIDI recording is running already";

// A new file at `path` for one half of a recording, none while that half runs
// (`running`, refused with `runningMessage`).
Result<std::unique_ptr<RecordingFile>> NewFileFor(bool running, const char* runningMessage, const std::string& path) {
    // Refused before the file is made, so a second start leaves no empty file behind.
    if (running) return Result<std::unique_ptr<RecordingFile>>::Error(runningMessage);
    return RecordingFile::CreateNew(path);
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

}  // namespace

// ownTasks_ is made only when no runner is given. tasks_ may refer to it, so ownTasks_ must stay
// declared before tasks_ in the class.
Recorder::Recorder(AudioEngine& engine, TaskRunner* tasks)
    : engine_(engine), ownTasks_(tasks ? nullptr : std::make_unique<ThreadTaskRunner>()), tasks_(tasks ? *tasks : *ownTasks_) {}

Recorder::~Recorder() {
    // A recording still running is finished properly, so its files are closed and complete as far
    // as Stop can make them. Nobody is left to take the result, so it goes to the log.
    if (IsRecording()) {
        Result<std::string> stopped = Stop();
        Log::Info(stopped ? *stopped : stopped.Message());
    }
    writer_.reset();
}

// Tries the XDG_MUSIC_DIR variable, then the user-dirs.dirs file in the config folder, then Music
// under the home folder. Relative values in the variables are ignored, and /tmp stands in for a
// missing home.
std::filesystem::path Recorder::DefaultFolder() {
    const std::filesystem::path homeFolder = HomeFolder();
    const std::string home = homeFolder.empty() ? "/tmp" : homeFolder.string();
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

// Starts both halves with files that share a name, or neither. Both files are created before
// either half starts, so a folder that cannot be written to fails without a recording having
// begun.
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
    std::unique_ptr<RecordingFile> wavFile, midiFile;
    // The stamp is exact to the second, so a second recording within it gets " 2" added to its
    // name. Any failure to create a file moves on to the next number, and 999 failures end in the
    // error below.
    for (int n = 1; n < 1000 && !midiFile; ++n) {
        const std::string stem = std::string(stamp) + (n > 1 ? " " + std::to_string(n) : "");
        const std::filesystem::path wav = folder / (stem + ".wav");
        const std::filesystem::path midi = folder / (stem + ".mid");
        auto madeWav = RecordingFile::CreateNew(wav.string());
        if (!madeWav) continue;
        auto madeMidi = RecordingFile::CreateNew(midi.string());
        if (!madeMidi) {
            // The WAV file made for this number is closed and removed, so that a number is used
            // for both files or for none.
            madeWav->reset();
            std::filesystem::remove(wav, error);
            continue;
        }
        wavFile = std::move(*madeWav);
        midiFile = std::move(*madeMidi);
        files = {wav.string(), midi.string()};
    }
    if (!midiFile) return R::Error(folder.string() + ": cannot make a new recording file there");

    if (Status started = StartAudio(std::move(wavFile)); !started) {
        std::filesystem::remove(files.wav, error);
        std::filesystem::remove(files.midi, error);
        return R::Error(started.Message());
    }
    if (Status started = StartMidi(std::move(midiFile)); !started) {
        (void)Stop();  // ends the audio half; the MIDI file's failure below is what the caller hears
        std::filesystem::remove(files.midi, error);
        return R::Error(started.Message());
    }
    return files;
}

// The three overloads form a chain: a path becomes a new file, the file becomes a WAV sink at the
// engine's rate, and the sink overload does the actual start.
Status Recorder::StartAudio(const std::string& path) {
    auto file = NewFileFor(RecordingAudio(), kAudioRunning, path);
    if (!file) return file.AsStatus();
    return StartAudio(std::move(*file));
}

Status Recorder::StartAudio(std::unique_ptr<RecordingFile> file) {
    if (RecordingAudio()) return Status::Error(kAudioRunning);
    if (!file) return Status::Error("no file to record into");
    const std::string path = file->Name();
    auto wav = std::make_unique<WavFileWriter>();
    if (Status opened = wav->Open(std::move(file), engine_.SampleRate()); !opened) return opened;
    if (Status started = StartAudio(std::unique_ptr<FrameSink>(std::move(wav))); !started) return started;
    // Set only after a successful start. A sink passed in directly leaves it empty, and Stop's
    // message then names no file.
    wavPath_ = path;
    return {};
}

Status Recorder::StartAudio(std::unique_ptr<FrameSink> sink) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (RecordingAudio()) return Status::Error(kAudioRunning);
    if (!sink) return Status::Error("no sink to record into");
    framesWritten_ = 0;
    reportedLoss_ = false;
    {
        // The writer may be running already for the MIDI half and looks at sink_ in each step. The
        // lock lets it see the sink and its skip count together, before it reads the first frame.
        std::lock_guard lock(filesMutex_);
        sink_ = std::move(sink);
        skipFrames_ = engine_.OutputLatencyFrames();
        engine_.Tap().Arm();
    }
    StartWriter();
    return {};
}

Status Recorder::StartMidi(const std::string& path) {
    auto file = NewFileFor(RecordingMidi(), kMidiRunning, path);
    if (!file) return file.AsStatus();
    return StartMidi(std::move(*file));
}

Status Recorder::StartMidi(std::unique_ptr<RecordingFile> file) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (RecordingMidi()) return Status::Error(kMidiRunning);
    if (!file) return Status::Error("no file to record into");
    const std::string path = file->Name();
    auto midi = std::make_unique<MidiFileWriter>();
    // The header is written before any member changes, so a failure here leaves the recorder as it
    // was.
    if (Status begun = midi->Begin(std::move(file)); !begun) return begun;
    {
        std::lock_guard lock(pendingMutex_);
        // Events left from before this start must not end up in the new file.
        pending_.clear();
    }
    {
        std::lock_guard lock(filesMutex_);
        midi_ = std::move(midi);
    }
    midiPath_ = path;
    sounding_.fill(0);
    // Start marks for a MIDI file that keeps its own time. Now uses the tap's start instead while
    // audio is recorded too.
    midiStartNanos_ = SteadyNanos();
    midiStartFrame_ = engine_.RenderedFrames();
    StartWriter();
    return {};
}

void Recorder::StartWriter() {
    // The second half joins the running writer and shares its failure state, which is cleared only
    // when a new writer starts.
    if (writer_) return;  // one writer for both files
    failed_ = false;
    writeStatus_ = {};
    // Each step writes everything waiting, and then the writer looks again a little
    // later: audio arrives in the ring with nobody to wake it.
    TaskRunner::WorkerOptions options;
    options.name = "clavis-record";
    options.idleRecheck = std::chrono::milliseconds(5);
    // The buffer of 4096 stereo frames lives in the task and is reused by each step. The task
    // holds `this`, so the writer must be gone before the recorder is.
    writer_ = tasks_.Start(
        [this, buffer = std::vector<float>(2 * 4096)]() mutable {
            WriteWaiting(buffer);
            return TaskRunner::StepResult::Idle;
        },
        options);
}

// Writes until the ring is empty, then the waiting MIDI events. The lock is held throughout, so
// sink_ and midi_ cannot change in the middle of a step.
void Recorder::WriteWaiting(std::vector<float>& buffer) {
    std::lock_guard lock(filesMutex_);
    while (sink_ && WriteAudio(buffer)) {
    }
    if (midi_) WriteMidi();
}

// Keeps the first failure, as later ones tend to follow from it. The release store pairs with the
// acquire load in Poll. wake_ runs on the thread that failed, which may be the writer's.
void Recorder::Fail(const Status& failure) {
    if (!writeStatus_) return;
    writeStatus_ = failure;
    failed_.store(true, std::memory_order_release);
    if (wake_) wake_();
}

bool Recorder::WriteAudio(std::vector<float>& buffer) {
    const size_t maxFrames = buffer.size() / 2;
    const size_t frames = engine_.Tap().Ring().Read(buffer.data(), maxFrames);
    if (frames == 0) return false;
    // The ring is still emptied after a failure; otherwise it would fill up and frames would be
    // counted as dropped because of the disk's speed.
    if (!writeStatus_) return true;  // failed: what comes now is let go
    size_t skip = 0;
    // The first skipFrames_ frames are left out, across several reads if need be. With 1000 to
    // skip and 4096 read, writing starts at float 2000 and 3096 frames go to the sink.
    if (skipFrames_ > 0) {
        skip = std::min(frames, static_cast<size_t>(skipFrames_));
        skipFrames_ -= static_cast<int>(skip);
    }
    if (frames > skip) {
        if (Status written = sink_->Write(buffer.data() + 2 * skip, static_cast<int>(frames - skip)); !written) {
            Fail(written);
            return true;
        }
    }
    framesWritten_.fetch_add(frames - skip, std::memory_order_relaxed);
    return true;
}

void Recorder::WriteMidi() {
    std::vector<MidiFileEvent> events;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapped out under the lock, so a note being played never waits for the disk.
        events.swap(pending_);
    }
    if (events.empty() || !writeStatus_) return;
    if (Status written = midi_->Append(events); !written) Fail(written);
}

// Ends both halves in a fixed order: note-offs while MIDI still accepts them, the tap, the writer,
// a last pass over what is left, then the files. It returns a sentence for the user, as an error
// if any write failed.
Result<std::string> Recorder::Stop() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (!IsRecording()) return Result<std::string>::Error("no recording is running");
    // Every note still sounding ends here, those the pedal holds too.
    for (int note = 0; note < 128; ++note)
        while (sounding_[note] > 0) NoteOff(note);

    uint64_t dropped = 0;
    if (RecordingAudio()) {
        RecordingTap& tap = engine_.Tap();
        tap.Disarm();
        // The audio thread may be inside a block that still writes to the ring; two
        // more finished blocks mean it is not (the writer reads that block too).
        if (engine_.RendersOnDeviceThread() && tasks_.Concurrent()) {
            const uint64_t blocks = engine_.CompletedBlocks();
            // A device that has stalled would never finish another block, so the wait gives up
            // after 200 ms.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (engine_.CompletedBlocks() < blocks + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        dropped = tap.DroppedFrames();
    }
    writer_.reset();  // after the step it may be in
    // Run on this thread now that the writer is gone. It can fail as well, which is why
    // writeStatus_ is read only afterwards.
    std::vector<float> buffer(2 * 4096);
    WriteWaiting(buffer);  // what came after its last step

    // The writer is gone: everything below is this thread's.
    Status failure = writeStatus_;
    std::string message;
    const std::string wavPath = wavPath_;
    const std::string midiPath = midiPath_;
    const double seconds = double(framesWritten_.load()) / std::max(1, engine_.SampleRate());
    if (sink_) {
        // The sink is finished even after a failed write. An error from that is reported only if
        // there was none before.
        if (Status finished = sink_->Finish(); !finished && failure) failure = finished;
        message = "recorded " + Seconds(seconds) + (wavPath.empty() ? std::string() : " to " + wavPath);
        // At 48000 Hz, 4800 lost frames are given as 100 ms.
        if (dropped > 0)
            message += "; " + std::to_string(dropped) + " frames (" + std::to_string(dropped * 1000 / std::max(1, engine_.SampleRate())) +
                       " ms) were lost: the disk could not keep up";
    }
    if (midi_) {
        message += (message.empty() ? "recorded " : "; ") + std::to_string(midi_->EventsWritten()) + " MIDI events to " + midiPath;
        midi_->Finish();
    }
    {
        std::lock_guard lock(filesMutex_);
        sink_.reset();
        midi_.reset();
    }
    // The paths were copied above and all state is cleared before Finished is raised, so a handler
    // finds no recording running. It is raised after a failure too, with an empty path for a half
    // that has none.
    wavPath_.clear();
    midiPath_.clear();
    failed_ = false;
    Finished.Raise(RecordingFiles{wavPath, midiPath});
    if (!failure) {
        std::string kept;
        for (const std::string* path : {&wavPath, &midiPath})
            if (!path->empty()) kept += (kept.empty() ? "" : " and ") + *path;
        std::string said = failure.Message() + "; the recording stopped";
        if (!wavPath.empty()) said += " after " + Seconds(seconds);
        if (!kept.empty()) said += ": " + kept + (wavPath.empty() || midiPath.empty() ? " keeps" : " keep") + " what was recorded until then";
        return Result<std::string>::Error(said);
    }
    return message;
}

// Gives the time in seconds since the recording began, on the clock that fits: audio and MIDI
// share the tap's start once it has one.
double Recorder::Now() const {
    const RecordingTap& tap = const_cast<AudioEngine&>(engine_).Tap();
    const bool offline = engine_.DeviceAttached() && !engine_.RendersOnDeviceThread();
    const double rate = std::max(1, engine_.SampleRate());
    if (RecordingAudio() && tap.Started()) {
        // When blocks are not rendered on the device's thread, time is counted in frames, however
        // fast they come: 96000 frames at 48000 Hz are 2 s.
        if (offline) return double(engine_.RenderedFrames() - tap.StartFrame()) / rate;
        return double(SteadyNanos() - tap.StartNanos()) * 1e-9;
    }
    if (RecordingAudio() && engine_.DeviceAttached()) return 0.0;  // before the first recorded block
    // Without audio (or without a device at all) the MIDI file keeps time on its own.
    if (offline) return double(engine_.RenderedFrames() - midiStartFrame_) / rate;
    return double(SteadyNanos() - midiStartNanos_) * 1e-9;
}

// Stamps an event and queues it for the writer; without a MIDI recording it does nothing. Data
// bytes are held to 0 to 127, since a set high bit would read as a status byte.
void Recorder::Add(uint8_t status, int data1, int data2) {
    if (!RecordingMidi()) return;
    std::lock_guard lock(pendingMutex_);
    pending_.push_back({std::max(0.0, Now()), status, static_cast<uint8_t>(std::clamp(data1, 0, 127)),
                        static_cast<uint8_t>(std::clamp(data2, 0, 127))});
}

void Recorder::NoteOn(int note, int velocity) {
    CLAVIS_EXPECT_OWNER(owner_);
    // A count and not a flag, because a key can be struck again before its release. Stop then
    // writes one note-off for each note-on still open.
    if (RecordingMidi() && note >= 0 && note < 128 && sounding_[note] < UINT16_MAX) ++sounding_[note];
    // A note-on with velocity 0 means note-off in MIDI, so the lowest velocity written is 1.
    Add(0x90, note, std::max(1, velocity));
}

void Recorder::NoteOff(int note) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (note >= 0 && note < 128 && sounding_[note] > 0) --sounding_[note];
    Add(0x80, note, 0);
}

void Recorder::PitchWheel(int value) {
    CLAVIS_EXPECT_OWNER(owner_);
    value = std::clamp(value, 0, 16383);
    // The 14-bit value goes out low seven bits first: the centre, 8192, gives 0 and 64, and 10000
    // gives 16 and 78.
    Add(0xE0, value & 0x7F, value >> 7);
}

uint64_t Recorder::DroppedFrames() const { return RecordingAudio() ? const_cast<AudioEngine&>(engine_).Tap().DroppedFrames() : 0; }

// Has to be called regularly on the owner's thread, as this is where a failed write really ends
// the recording. Finished is raised inside Stop, so listeners hear it before Failed.
void Recorder::Poll() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (failed_.load(std::memory_order_acquire) && IsRecording()) {
        Result<std::string> stopped = Stop();
        const std::string message = stopped ? *stopped : stopped.Message();
        Log::Warning("recording: " + message);
        Failed.Raise(message);
        return;
    }
    // Lost frames do not stop the recording; they are warned of once, until the next audio start
    // clears the flag.
    if (!RecordingAudio() || reportedLoss_ || DroppedFrames() == 0) return;
    reportedLoss_ = true;
    Log::Warning("recording: the disk cannot keep up with the recording; some sound is lost (the count comes when it stops)");
}

}  // namespace clavis::audio

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <ctime>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <pwd.h>
#include <unistd.h>

#include "AudioTestSupport.h"
#include "engine/audio/recording/MidiFileWriter.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/audio/recording/WavFileWriter.h"
#include "engine/core/FrameTaskRunner.h"
#include "engine/core/HomeFolder.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/MidiFileReader.h"

namespace clavis::audio::test {
namespace {

using clavis::test::MidiFileReader;
using clavis::test::TempDir;
namespace fs = std::filesystem;

// Keeps what it is given; its first write hangs, like a busy disk, until Release().
class StallingSink final : public FrameSink {
public:
    // Held through a shared_ptr because the recorder takes over the sink itself; the test keeps
    // this part to steer the stall and to read the frames afterwards. The mutex guards the other
    // members while the writer runs.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool stalling = false;
        bool released = false;
        std::vector<float> frames;
    };
    explicit StallingSink(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Status Write(const float* interleaved, int frames) override {
        std::unique_lock lock(shared_->mutex);
        if (!shared_->released) {
            shared_->stalling = true;
            shared_->changed.notify_all();
            // Waiting gives up the mutex, so the test can take it to see the stalling flag and
            // later set released. The condition is checked again on each wake-up, so a spurious
            // one does not end the stall.
            shared_->changed.wait(lock, [&] { return shared_->released; });
        }
        // Two floats per frame: the samples are interleaved stereo.
        shared_->frames.insert(shared_->frames.end(), interleaved, interleaved + 2 * frames);
        return {};
    }
    Status Finish() override { return {}; }

private:
    std::shared_ptr<Shared> shared_;
};

// A small disk: its files are real files in a folder, but together they hold at
// most `capacity` bytes; a write that would go past that fails as on a full disk.
class SmallDisk {
public:
    SmallDisk(fs::path folder, uint64_t capacity) : folder_(std::move(folder)), free_(std::make_shared<uint64_t>(capacity)) {}

    std::unique_ptr<RecordingFile> Create(const std::string& name) {
        auto file = RecordingFile::CreateNew((folder_ / name).string());
        if (!file) return nullptr;
        return std::make_unique<File>(std::move(*file), free_);
    }
    fs::path Path(const std::string& name) const { return folder_ / name; }

private:
    class File final : public RecordingFile {
    public:
        File(std::unique_ptr<RecordingFile> real, std::shared_ptr<uint64_t> free) : real_(std::move(real)), free_(std::move(free)) {}
        Status WriteAt(uint64_t offset, const void* data, size_t size) override {
            const uint64_t growth = offset + size > Length() ? offset + size - Length() : 0;
            if (growth > *free_) return Status::Error(Name() + ": No space left on device");
            *free_ -= growth;
            return real_->WriteAt(offset, data, size);
        }
        size_t ReadAt(uint64_t offset, void* data, size_t size) override { return real_->ReadAt(offset, data, size); }
        Status Truncate(uint64_t length) override {
            if (length < Length()) *free_ += Length() - length;
            return real_->Truncate(length);
        }
        uint64_t Length() const override { return real_->Length(); }
        const std::string& Name() const override { return real_->Name(); }

    private:
        std::unique_ptr<RecordingFile> real_;
        std::shared_ptr<uint64_t> free_;
    };

    fs::path folder_;
    std::shared_ptr<uint64_t> free_;
};

// A file too long to keep: its first bytes (the header) are kept, the rest only
// counted and read back as silence.
class HeadOnlyFile final : public RecordingFile {
public:
    static constexpr size_t kKept = 65536;
    Status WriteAt(uint64_t offset, const void* data, size_t size) override {
        for (size_t i = 0; i < size && offset + i < kKept; ++i) head_[offset + i] = static_cast<const uint8_t*>(data)[i];
        length_ = std::max(length_, offset + size);
        return {};
    }
    size_t ReadAt(uint64_t offset, void* data, size_t size) override {
        const size_t n = offset >= length_ ? 0 : static_cast<size_t>(std::min<uint64_t>(size, length_ - offset));
        for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(data)[i] = offset + i < kKept ? head_[offset + i] : 0;
        return n;
    }
    Status Truncate(uint64_t length) override {
        length_ = length;
        return {};
    }
    uint64_t Length() const override { return length_; }
    const std::string& Name() const override { return name_; }

    // What a reader (libsndfile) makes of the file as it stands: its major format and frames.
    std::pair<int, sf_count_t> ReadBack() {
        SF_VIRTUAL_IO io = {[](void* u) { return sf_count_t(static_cast<HeadOnlyFile*>(u)->length_); },
                            [](sf_count_t offset, int whence, void* u) {
                                auto* f = static_cast<HeadOnlyFile*>(u);
                                f->at_ = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->at_ + offset : sf_count_t(f->length_) + offset;
                                return f->at_;
                            },
                            [](void* data, sf_count_t count, void* u) {
                                auto* f = static_cast<HeadOnlyFile*>(u);
                                const sf_count_t n = sf_count_t(f->ReadAt(uint64_t(f->at_), data, size_t(count)));
                                f->at_ += n;
                                return n;
                            },
                            [](const void*, sf_count_t, void*) { return sf_count_t(0); },
                            [](void* u) { return static_cast<HeadOnlyFile*>(u)->at_; }};
        SF_INFO info{};
        at_ = 0;
        SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, this);
        if (!file) return {0, -1};
        sf_close(file);
        return {info.format & SF_FORMAT_TYPEMASK, info.frames};
    }

private:
    std::vector<uint8_t> head_ = std::vector<uint8_t>(kKept);
    uint64_t length_ = 0;
    sf_count_t at_ = 0;
    std::string name_ = "long.wav";
};

template <class Predicate>
bool LiveWait(Predicate predicate) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!predicate())
        if (std::chrono::steady_clock::now() > until) return false; else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

sf_count_t WavFrames(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    sf_close(file);
    return info.frames;
}

// The test thread stands in for the device's audio thread and renders block by
// block while the writer thread's disk hangs: a stall measured in audio, not in
// the test's own time.
TEST(Recorder, ADiskStallOfHalfASecondLosesNoBlockAndALongerOneIsCountedAndReported) {
    // A 2 s ring takes in a 0.5 s stall with room to spare. A 0.1 s ring holds about 4800 frames,
    // while a 0.4 s stall brings 19200, so frames must be lost.
    struct Case { double ringSeconds; double stallSeconds; bool loses; };
    for (const Case& c : {Case{2.0, 0.5, false}, Case{0.1, 0.4, true}}) {
        SCOPED_TRACE(testing::Message() << "ring " << c.ringSeconds << " s, stall " << c.stallSeconds << " s");
        AudioEngineConfig config;
        config.recordingRingSeconds = c.ringSeconds;
        AudioEngine engine(config);
        engine.AttachDevice(48000, RenderThread::Device);
        std::vector<float> block(512);
        auto render = [&](double seconds) {
            // A part of a block is rendered as a whole one: 0.02 s is 3.75 blocks and becomes 4.
            for (int i = 0; i < seconds * 48000 / 256; ++i) engine.Render(block.data(), 256);
        };
        SourceId id = engine.CreateSource();
        // 480 Hz at 48 kHz takes exactly 100 frames per cycle, and the clip holds 480 whole
        // cycles, so the loop has no jump that could be mistaken for a lost block.
        engine.SetClip(id, MakeClip(SineData(480.0, 1.0, 48000, 1, 0.3)));
        engine.SetLoop(id, true);
        engine.Play(id);
        // The tone is already running when the recording begins, so the start of the note is not
        // part of what is measured.
        render(0.05);

        Recorder recorder(engine);
        auto shared = std::make_shared<StallingSink::Shared>();
        ASSERT_TRUE(recorder.StartAudio(std::make_unique<StallingSink>(shared)));
        render(0.02);
        {
            std::unique_lock lock(shared->mutex);
            // The stall must have begun before the long render, or the writer could still empty
            // the ring during it. The time limit turns a writer that never writes into a failure
            // instead of a hang.
            ASSERT_TRUE(shared->changed.wait_for(lock, std::chrono::seconds(5), [&] { return shared->stalling; }));
        }
        render(c.stallSeconds);  // the disk hangs all this while
        testing::internal::CaptureStderr();
        // Polled twice while the disk still hangs: a loss has to be logged, but by one line only,
        // as checked below.
        recorder.Poll();
        recorder.Poll();
        std::string log = testing::internal::GetCapturedStderr();
        {
            std::lock_guard lock(shared->mutex);
            // Needed before Stop(), since the writer is still held inside Write and what the ring
            // has kept could not reach the sink.
            shared->released = true;
        }
        shared->changed.notify_all();
        render(0.1);
        Result<std::string> stopped = recorder.Stop();
        ASSERT_TRUE(stopped) << stopped.Message();
        engine.DetachDevice();

        // Read without the mutex, which relies on the writer being done once Stop() has returned.
        const std::vector<float>& frames = shared->frames;
        const size_t recorded = frames.size() / 2;
        if (!c.loses) {
            EXPECT_EQ(recorder.DroppedFrames(), 0u);
            EXPECT_EQ(stopped->find("lost"), std::string::npos) << *stopped;
            EXPECT_EQ(log, "");
            // Rounds the total down to whole blocks: 0.62 s is 29760 frames, or 116 blocks, 29696
            // frames, less the output latency. The three renders each round up and make 4 + 94 +
            // 19 = 117 blocks, so the tolerance of two blocks is needed.
            const size_t expected = size_t((0.02 + c.stallSeconds + 0.1) * 48000) / 256 * 256 - engine.OutputLatencyFrames();
            EXPECT_NEAR(double(recorded), double(expected), 512);
            // A steady tone from end to end: no block missing in between.
            for (size_t i = 1; i < recorded; ++i)
                ASSERT_LT(std::fabs(frames[2 * i] - frames[2 * i - 2]), 2 * M_PI * 480 / 48000 * 0.3 * 1.1) << "frame " << i;
        } else {
            EXPECT_NE(stopped->find("lost"), std::string::npos) << *stopped;
            EXPECT_NE(log.find("cannot keep up"), std::string::npos) << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "said once: " << log;
        }
    }
}

// A page starts no threads: its frame's task runner writes what waits, and Stop the
// rest; the files are whole, and Finished names them.
TEST(Recorder, WithoutAWriterThreadTheFramesAndStopWriteEverythingOnTheCallingThread) {
    AudioEngine engine;
    engine.AttachDevice(48000, RenderThread::Device);
    std::vector<float> block(512);
    size_t rendered = 0;  // while recording
    auto render = [&](double seconds) {
        for (int i = 0; i < seconds * 48000 / 256; ++i, rendered += 256) engine.Render(block.data(), 256);
    };
    SourceId id = engine.CreateSource();
    engine.SetClip(id, MakeClip(SineData(480.0, 1.0, 48000, 1, 0.3)));
    engine.SetLoop(id, true);
    engine.Play(id);

    TempDir dir;
    FrameTaskRunner tasks;
    Recorder recorder(engine, &tasks);
    std::vector<RecordingFiles> finished;
    recorder.Finished.Subscribe([&](const RecordingFiles& files) { finished.push_back(files); });
    const std::string wav = (dir / "take.wav").string(), mid = (dir / "take.mid").string();
    ASSERT_TRUE(recorder.StartAudio(wav));
    ASSERT_TRUE(recorder.StartMidi(mid));
    const auto caller = std::this_thread::get_id();
    // Three seconds, more than the ring holds, polled as a page's frames would.
    for (int frame = 0; frame < 30; ++frame) {
        render(0.1);
        recorder.NoteOn(60 + frame % 12, 100);
        tasks.RunSteps();  // as the runtime's frame does, before the recorder's Poll
        recorder.Poll();
    }
    EXPECT_EQ(std::this_thread::get_id(), caller);
    render(0.05);  // written by Stop
    Result<std::string> stopped = recorder.Stop();
    ASSERT_TRUE(stopped) << stopped.Message();
    EXPECT_EQ(recorder.DroppedFrames(), 0u);
    engine.DetachDevice();

    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_GT(rendered, 3 * 48000u);
    EXPECT_EQ(size_t(info.frames), rendered - size_t(engine.OutputLatencyFrames()));  // every block, none lost
    auto midi = MidiFileReader::Read(mid);
    ASSERT_TRUE(midi);
    EXPECT_EQ(midi->events.size(), 60u);  // 30 presses and their releases at the stop
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].wav, wav);
    EXPECT_EQ(finished[0].midi, mid);
}

TEST(Recorder, TheMidiFileReadsBackToTheSameNotesAndTimes) {
    // The times are picked to be awkward: two events 0.3 ms apart that must keep their order, and
    // one after a gap of almost a minute, where rounding that adds up from event to event would
    // show.
    const std::vector<MidiFileEvent> played = {{0.0, 0x90, 60, 100}, {0.25, 0x90, 64, 100}, {0.2503, 0x80, 60, 0},
                                               {1.0, 0xE0, 0x00, 0x7F}, {1.5, 0x80, 64, 0}, {61.0004, 0x90, 72, 90}};
    TempDir dir;
    const std::string path = (dir / "take.mid").string();
    ASSERT_TRUE(MidiFileWriter::Write(path, played));
    auto file = MidiFileReader::Read(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->format, 0);
    EXPECT_EQ(file->tracks, 1);
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same count.
    ASSERT_EQ(file->events.size(), played.size());
    for (size_t i = 0; i < played.size(); ++i) {
        EXPECT_NEAR(file->events[i].seconds, played[i].seconds, 0.001) << i;
        EXPECT_EQ(file->events[i].status, played[i].status) << i;
        EXPECT_EQ(file->events[i].data1, played[i].data1) << i;
        EXPECT_EQ(file->events[i].data2, played[i].data2) << i;
    }
}

TEST(Recorder, RecordingsGoToTheMusicFolderUnderNewNamesAndNeverOverwrite) {
    TempDir dir;
    const char* oldMusic = std::getenv("XDG_MUSIC_DIR");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_MUSIC_DIR", (dir / "Music").c_str(), 1);
    EXPECT_EQ(Recorder::DefaultFolder(), dir / "Music" / "Clavis");
    // With the variable gone, the folder has to come from user-dirs.dirs, where $HOME must be
    // replaced by the home directory.
    unsetenv("XDG_MUSIC_DIR");
    fs::create_directories(dir / "config");
    std::ofstream(dir / "config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    EXPECT_EQ(Recorder::DefaultFolder(), fs::path(std::getenv("HOME")) / "Tunes" / "Clavis");
    // No else is needed here: the variable was unset above, which is already right if it did not
    // exist before.
    if (oldMusic) setenv("XDG_MUSIC_DIR", oldMusic, 1);
    if (oldConfig) setenv("XDG_CONFIG_HOME", oldConfig, 1); else unsetenv("XDG_CONFIG_HOME");

    OfflineRig rig;
    Recorder recorder(rig.engine);
    const fs::path folder = dir / "Recordings" / "Clavis";
    // Someone's files under the names of this second and the next.
    fs::create_directories(folder);
    std::vector<fs::path> theirs;
    // Two seconds are covered because the clock may tick over between writing these files and
    // starting the first take; the recorder then still meets a name that is taken.
    for (int ahead = 0; ahead < 2; ++ahead) {
        std::time_t when = std::time(nullptr) + ahead;
        std::tm local{};
        localtime_r(&when, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "Clavis %Y-%m-%d %H-%M-%S.wav", &local);
        theirs.push_back(folder / stamp);
        std::ofstream(theirs.back()) << "precious";
    }
    std::vector<RecordingFiles> takes;
    for (int take = 0; take < 3; ++take) {  // within one second: the same date and time
        auto files = recorder.StartInFolder(folder);
        ASSERT_TRUE(files) << files.Message();
        recorder.NoteOn(60, 100);
        // Offline rendering does not wait for real time, so three takes of 0.1 s can fall into the
        // same second and compete for one name.
        rig.Render(0.1);
        recorder.NoteOff(60);
        ASSERT_TRUE(recorder.Stop());
        takes.push_back(*files);
    }
    for (const auto& path : theirs) {
        std::ifstream in(path);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "precious") << path;
    }
    EXPECT_NE(takes[0].wav, takes[1].wav);
    EXPECT_NE(takes[1].wav, takes[2].wav);
    EXPECT_EQ(fs::path(takes[0].wav).parent_path(), folder);
    // The WAV and MIDI files of a take share their stem, so a number added to avoid a clash has to
    // go on both.
    EXPECT_EQ(fs::path(takes[0].midi).stem(), fs::path(takes[0].wav).stem());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The 20 begins the year.
    EXPECT_EQ(fs::path(takes[0].wav).filename().string().rfind("Clavis 20", 0), 0u) << takes[0].wav;
    for (const auto& take : takes) {
        SF_INFO info{};
        SNDFILE* wav = sf_open(take.wav.c_str(), SFM_READ, &info);
        ASSERT_NE(wav, nullptr) << take.wav;
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_NEAR(double(info.frames) / 48000, 0.1, 0.01);
        sf_close(wav);
        auto midi = MidiFileReader::Read(take.midi);
        ASSERT_TRUE(midi);
        ASSERT_EQ(midi->events.size(), 2u);
        EXPECT_NEAR(midi->events[1].seconds, 0.1, 0.001) << "offline, times follow the rendered frames";
    }
}

// Since no frames are rendered here, note times cannot follow them as they do offline; they have
// to come from a running clock.
TEST(Recorder, WithoutASoundDeviceTheMidiFileStillKeepsTime) {
    AudioEngine engine;  // nothing attached: nothing renders
    Recorder recorder(engine);
    TempDir dir;
    const std::string midi = (dir / "silent.mid").string();
    ASSERT_TRUE(recorder.StartMidi(midi));
    recorder.NoteOn(60, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    recorder.NoteOff(60);
    ASSERT_TRUE(recorder.Stop());
    auto file = MidiFileReader::Read(midi);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->events.size(), 2u);
    // The sleep lasts at least 30 ms, and 1 ms is allowed for rounding to MIDI ticks. The upper
    // limit is wide because a busy machine may wake the thread late.
    EXPECT_GE(file->events[1].seconds - file->events[0].seconds, 0.029);
    EXPECT_LT(file->events[1].seconds - file->events[0].seconds, 0.5);
}

// A take that outgrows the 4 GiB a WAV can count goes on as RF64 and reads back
// whole; a shorter one stays a plain WAV. The file is a readable one at every
// header update, not only once finished.
TEST(Recorder, ATakePastFourGibibytesIsWrittenAsRf64AndAShortOneAsWav) {
    struct Case { double seconds; int format; };
    for (const Case c : {Case{1.0, SF_FORMAT_WAVEX}, Case{11184.0, SF_FORMAT_WAVEX}, Case{11186.0, SF_FORMAT_RF64}, Case{12007.0, SF_FORMAT_RF64}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s");
        auto owned = std::make_unique<HeadOnlyFile>();
        HeadOnlyFile& file = *owned;
        WavFileWriter wav;
        ASSERT_TRUE(wav.Open(std::move(owned), 48000));
        const uint64_t frames = static_cast<uint64_t>(c.seconds * 48000);
        std::vector<float> block(2 * 65536);
        for (uint64_t done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<uint64_t>(65536, frames - done));
            ASSERT_TRUE(wav.Write(block.data(), n));
            done += n;
        }
        auto [format, readFrames] = file.ReadBack();
        EXPECT_EQ(format, c.format) << "while it is written";
        EXPECT_GE(readFrames, sf_count_t(frames) - WavFileWriter::kHeaderEverySeconds * 48000);
        ASSERT_TRUE(wav.Finish());
        std::tie(format, readFrames) = file.ReadBack();
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(readFrames, sf_count_t(frames));
    }
}

// A full disk during a take: the writer fails, the next Poll stops the recording
// (the main loop is woken for it), both files keep what came before and read back,
// and the message names the failure and both files. The WAV fills the disk first,
// or the MIDI file's own disk fills while the WAV has room.
TEST(Recorder, AFullDiskStopsTheRecordingAtOnceAndKeepsBothFilesValidUpToIt) {
    struct Case { const char* what; uint64_t wavDisk; uint64_t midiDisk; };
    for (const Case c : {Case{"the WAV's disk is full", 1'000'000, 1'000'000}, Case{"the MIDI file's disk is full", 100'000'000, 200}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SmallDisk wavDisk(dir.path, c.wavDisk), midiDisk(dir.path, c.midiDisk);
        OfflineRig rig;
        Recorder recorder(rig.engine);
        std::atomic<int> woken{0};
        recorder.SetWake([&] { ++woken; });
        std::vector<std::string> failures;
        recorder.Failed.Subscribe([&](const std::string& why) { failures.push_back(why); });
        ASSERT_TRUE(recorder.StartAudio(wavDisk.Create("take.wav")));
        ASSERT_TRUE(recorder.StartMidi(midiDisk.Create("take.mid")));

        double rendered = 0;
        int notes = 0;
        while (recorder.IsRecording() && rendered < 10) {
            recorder.NoteOn(60 + notes % 12, 100);
            rig.Render(0.05);
            recorder.NoteOff(60 + notes % 12);
            rig.Render(0.05);
            rendered += 0.1;
            ++notes;
            // The writer keeps up, as it does at real-time pace.
            LiveWait([&] { return rig.engine.Tap().Ring().Readable() == 0 || woken > 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            recorder.Poll();
        }
        ASSERT_FALSE(recorder.IsRecording()) << "stopped by itself";
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(woken, 1);
        const std::string& said = failures[0];
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
        EXPECT_NE(said.find(wavDisk.Path("take.wav").string()), std::string::npos) << said;
        EXPECT_NE(said.find(midiDisk.Path("take.mid").string()), std::string::npos) << said;

        const sf_count_t frames = WavFrames(wavDisk.Path("take.wav"));
        auto midi = MidiFileReader::Read(midiDisk.Path("take.mid").string());
        ASSERT_TRUE(midi) << "the MIDI file reads back";
        ASSERT_GT(frames, 0) << "the WAV reads back";
        if (c.wavDisk < c.midiDisk * 10) {
            // Stopped within 0.15 s of audio of the fill, and the WAV holds all that fit.
            EXPECT_LE(uint64_t(frames) * 8, c.wavDisk);
            EXPECT_GT(uint64_t(frames) * 8, c.wavDisk - 8192) << "all that fitted";
            EXPECT_LT(rendered, double(c.wavDisk) / 8 / 48000 + 0.15);
            EXPECT_GE(midi->events.size(), size_t(2 * (notes - 2)));
        } else {
            EXPECT_GE(midi->events.size(), 4u);
            EXPECT_LT(midi->events.size(), 40u);
            EXPECT_NEAR(double(frames) / 48000, rendered, 0.1) << "the WAV kept everything until the stop";
        }
    }
}

// Stop ends every note still sounding: a key held, a key pressed twice (the pedal
// held it when it was played again); keys released before are not released twice.
TEST(Recorder, StoppingWithNotesSoundingWritesTheirReleasesAtTheStop) {
    OfflineRig rig;
    Recorder recorder(rig.engine);
    TempDir dir;
    const std::string path = (dir / "held.mid").string();
    ASSERT_TRUE(recorder.StartMidi(path));
    recorder.NoteOn(60, 100);
    recorder.NoteOn(64, 100);
    rig.Render(0.25);
    recorder.NoteOff(64);
    recorder.NoteOn(67, 100);
    rig.Render(0.25);
    recorder.NoteOn(67, 90);
    rig.Render(0.5);
    ASSERT_TRUE(recorder.Stop());
    auto file = MidiFileReader::Read(path);
    ASSERT_TRUE(file);
    std::map<int, int> sounding;
    for (const auto& e : file->events) sounding[e.data1] += (e.status & 0xF0) == 0x90 ? 1 : (e.status & 0xF0) == 0x80 ? -1 : 0;
    for (const auto& [note, count] : sounding) EXPECT_EQ(count, 0) << "note " << note;
    ASSERT_EQ(file->events.size(), 8u);
    for (size_t i = 5; i < 8; ++i) {
        EXPECT_EQ(file->events[i].status, 0x80) << i;
        EXPECT_NEAR(file->events[i].seconds, 1.0, 0.001) << "at the stop";
    }
}

// The headless commands' files: never over something that is there, nor through a
// symbolic link (even one that points nowhere); the target stays as it was.
TEST(Recorder, ANamedFileIsNeverWrittenOverNorThroughASymbolicLink) {
    TempDir dir;
    std::ofstream(dir / "precious.txt") << "precious";
    std::ofstream(dir / "existing.wav") << "precious";
    fs::create_symlink(dir / "precious.txt", dir / "link.wav");
    fs::create_symlink(dir / "nowhere.txt", dir / "dangling.wav");
    OfflineRig rig;
    for (const char* name : {"existing.wav", "link.wav", "dangling.wav"}) {
        for (bool audio : {true, false}) {
            SCOPED_TRACE(testing::Message() << name << (audio ? " as audio" : " as MIDI"));
            Recorder recorder(rig.engine);
            const std::string path = (dir / name).string();
            Status started = audio ? recorder.StartAudio(path) : recorder.StartMidi(path);
            EXPECT_FALSE(started);
            EXPECT_NE(started.Message().find(path), std::string::npos) << started.Message();
            EXPECT_FALSE(recorder.IsRecording());
        }
    }
    // The record switch's files: a link planted under their names during the take
    // is not written through at the stop; the files made at the start are.
    {
        Recorder recorder(rig.engine);
        auto files = recorder.StartInFolder(dir / "Music");
        ASSERT_TRUE(files) << files.Message();
        for (const std::string& made : {files->wav, files->midi}) {
            fs::rename(made, made + ".moved");
            fs::create_symlink(dir / "precious.txt", made);
        }
        recorder.NoteOn(60, 100);
        rig.Render(0.6);
        recorder.NoteOff(60);
        ASSERT_TRUE(recorder.Stop());
        auto midi = MidiFileReader::Read(files->midi + ".moved");
        ASSERT_TRUE(midi);
        EXPECT_EQ(midi->events.size(), 2u);
        EXPECT_NEAR(double(WavFrames(files->wav + ".moved")) / 48000, 0.6, 0.01);
    }
    EXPECT_EQ(clavis::test::ReadFile(dir / "precious.txt"), "precious");
    EXPECT_EQ(clavis::test::ReadFile(dir / "existing.wav"), "precious");
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
}

// Without HOME the home folder comes from the password database, for the music
// folder (not the temporary folder) as for the settings (SettingsStoreTest).
TEST(Recorder, WithoutHomeTheHomeFolderComesFromThePasswordDatabase) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_TRUE(entry && entry->pw_dir && *entry->pw_dir);
    const fs::path home = entry->pw_dir;
    std::map<std::string, std::string> saved;
    for (const char* name : {"HOME", "XDG_MUSIC_DIR", "XDG_CONFIG_HOME", "CLAVIS_SETTINGS"}) {
        if (const char* value = std::getenv(name)) saved[name] = value;
        unsetenv(name);
    }
    const fs::path folder = Recorder::DefaultFolder();
    const fs::path found = HomeFolder();
    setenv("HOME", "", 1);
    const fs::path emptyHome = HomeFolder();
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    if (!saved.count("HOME")) unsetenv("HOME");
    EXPECT_EQ(found, home);
    EXPECT_EQ(emptyHome, home);
    // The desktop's user-dirs.dirs may name another music folder; it lies in the home folder all the same.
    EXPECT_EQ(folder.filename(), "Clavis");
    EXPECT_EQ(folder.string().rfind(home.string(), 0), 0u) << folder;
}

}  // namespace
}  // namespace clavis::audio::test

/*
 * Checks recordings from both ends: what is played and rendered goes into a Recorder, and what
 * comes out is read back from a sink in memory or from WAV and MIDI files. The stall test holds
 * the writer thread inside its first write while the test thread goes on rendering, which shows
 * how much audio the ring between them can hold. The other tests cover MIDI timing with and
 * without rendered audio, and the choice of folder and file names. A recording runs from a Start
 * call to Stop(), and files are read only after Stop() has returned.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <ctime>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AudioTestSupport.h"
#include "engine/audio/recording/MidiFileWriter.h"
#include "engine/audio/recording/Recorder.h"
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

}  // namespace
}  // namespace clavis::audio::test

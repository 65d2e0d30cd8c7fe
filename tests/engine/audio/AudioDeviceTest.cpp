/*
 * Tests the two devices that can drive an AudioEngine: the offline renderer, which produces audio
 * as the test advances time, and the SDL device under SDL's dummy driver. The offline tests check
 * frame counts and compare a recorded WAV file, read back with libsndfile, with what the rig
 * rendered. The SDL tests check that opening attaches the engine, that closing detaches it, and
 * that a failed open leaves it detached. They choose the driver through an environment variable,
 * which the whole process shares, so each sets it before opening.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>

#include "AudioTestSupport.h"
#include "engine/audio/backends/sdl/SdlAudioDevice.h"

namespace clavis::audio::test {
namespace {

TEST(OfflineRenderer, AdvanceKeepsInStepWithTheVirtualClock) {
    AudioEngine engine;
    OfflineRenderer device;
    ASSERT_TRUE(device.Open(engine).Ok());
    EXPECT_EQ(device.Name(), "null");
    EXPECT_EQ(device.SampleRate(), 48000);
    EXPECT_TRUE(engine.DeviceAttached());
    size_t total = 0;
    // Advance returns interleaved stereo, hence the division by 2. Each step here is a whole 800
    // frames.
    for (int frame = 0; frame < 600; ++frame) total += device.Advance(1.0 / 60.0).size() / 2;
    EXPECT_EQ(total, 480000u) << "ten seconds of 1/60 s frames are exactly ten seconds of audio";
    EXPECT_EQ(device.FramesRendered(), 480000);
    // A seventh of a second is 6857.14 frames, so the fraction has to carry over between calls for
    // seven of them to add exactly 48000.
    for (int frame = 0; frame < 7; ++frame) total += device.Advance(1.0 / 7.0).size() / 2;
    EXPECT_EQ(total, 528000u);
    device.Close();
    EXPECT_FALSE(engine.DeviceAttached());
}

struct RecordCase {
    const char* name;
    WavRecorder::Format format;
    int subformat;
    // Largest difference allowed per sample between the file and the rendered audio.
    double tolerance;
};

class Recording : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Recording, WritesWhatWasRenderedToAWavFile) {
    const RecordCase& c = GetParam();
    // The case name is part of the path, so the formats do not overwrite each other's file.
    const std::string path = ::testing::TempDir() + "/clavis_record_" + c.name + ".wav";
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(SineData(440.0, 1.0)));
    rig.engine.Play(id);
    rig.Render(0.1);  // not recorded
    ASSERT_TRUE(rig.device.StartRecording(path, c.format).Ok());
    EXPECT_TRUE(rig.device.IsRecording());
    // The position in the rig's output where the recorded stretch begins; the comparison below
    // starts there, since the rig also keeps what was rendered before.
    const size_t first = rig.Render(0.25);
    ASSERT_TRUE(rig.device.StopRecording().Ok());
    EXPECT_FALSE(rig.device.IsRecording());
    rig.Render(0.1);  // not recorded either

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.subformat);
    // 0.25 s at 48000 Hz; audio from before or after the recording would make the file longer.
    ASSERT_EQ(info.frames, 12000);
    std::vector<float> samples(static_cast<size_t>(info.frames) * 2);
    ASSERT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    for (size_t i = 0; i < 12000; ++i) {
        ASSERT_NEAR(samples[2 * i], rig.left[first + i], c.tolerance) << "frame " << i;
        ASSERT_NEAR(samples[2 * i + 1], rig.right[first + i], c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Recording,
                         ::testing::Values(RecordCase{"Float", WavRecorder::Format::Float32, SF_FORMAT_FLOAT, 0.0},
                                           RecordCase{"Pcm16", WavRecorder::Format::Pcm16, SF_FORMAT_PCM_16, 1.0 / 32000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OfflineRendererRecording, BadPathIsAnErrorAndRenderingGoesOn) {
    OfflineRig rig;
    Status status = rig.device.StartRecording("/nonexistent/dir/take.wav");
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.Message().find("/nonexistent/dir/take.wav"), std::string::npos);
    EXPECT_FALSE(rig.device.IsRecording());
    // The failed start left no recording open, so stopping is an error too.
    EXPECT_FALSE(rig.device.StopRecording().Ok());
    rig.Render(0.01);
    EXPECT_EQ(rig.left.size(), 480u);
}

TEST(SdlAudioDevice, OpensAndClosesWithTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioEngine engine;
    SourceId id = engine.CreateSource();
    engine.SetClip(id, MakeClip(SineData(440.0, 0.5)));
    SdlAudioDevice device;
    AudioDeviceOptions options;
    options.blockFrames = 256;
    Status opened = device.Open(engine, options);
    ASSERT_TRUE(opened.Ok()) << opened.Message();
    EXPECT_EQ(device.Name(), "sdl");
    EXPECT_GT(device.SampleRate(), 0);
    EXPECT_GT(device.BlockFrames(), 0);
    EXPECT_TRUE(engine.DeviceAttached());
    EXPECT_EQ(engine.SampleRate(), device.SampleRate());
    engine.Play(id);
    device.Close();
    // A second Close must be harmless.
    device.Close();
    EXPECT_FALSE(engine.DeviceAttached());
}

TEST(SdlAudioDevice, NoUsableDriverIsAnErrorStatus) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioEngine engine;
    SdlAudioDevice device;
    Status opened = device.Open(engine, {});
    // Put back before the checks, so that tests running later in this process find a driver that
    // works.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(opened.Ok());
    EXPECT_NE(opened.Message().find("SDL audio"), std::string::npos) << opened.Message();
    EXPECT_FALSE(engine.DeviceAttached());
    // The engine runs silent and stays usable.
    SourceId id = engine.CreateSource();
    engine.Play(id);
    engine.CollectGarbage();
    EXPECT_FALSE(engine.IsPlaying(id));
}

}  // namespace
}  // namespace clavis::audio::test

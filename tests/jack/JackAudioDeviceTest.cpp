/*
 * Runs the JACK output device against a test server and judges it by the sound that comes out. A
 * looping tone is played through an AudioEngine, a separate probe client records the device's
 * output ports, and the level and pitch of the recording are compared with those of the tone. The
 * cases cover normal playing, a clip whose samples arrive late, no server at all, and a server
 * that stops and returns. Since the effects show up on other threads, the tests wait for recorded
 * frames or poll with a time limit before they check.
 */
#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/jack/JackAudioDevice.h"
#include "tests/jack/JackProbe.h"
#include "tests/support/jack/JackServer.h"

namespace clavis::audio {
namespace {

using test::JackProbe;
using test::JackServer;

// 480 Hz at 48 kHz: whole periods in the clip, so the loop is seamless.
std::shared_ptr<ClipData> ToneData(double amplitude = 0.5) {
    // One second of 16-bit stereo. A period is 48000 / 480 = 100 frames, so the clip holds 480 of
    // them. The amplitude must stay within 1 for the product to fit int16_t.
    auto data = std::make_shared<ClipData>();
    data->name = "tone";
    data->sampleRate = 48000;
    data->channels = 2;
    for (int i = 0; i < 48000; ++i) {
        auto s = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 480.0 * i / 48000.0)));
        data->samples.push_back(s);
        // Samples are interleaved, and both channels get the same value, so one expected level
        // serves for left and right.
        data->samples.push_back(s);
    }
    return data;
}

// The data is set before the clip is handed out, so a source can play it at once, unlike the late
// loop below.
std::shared_ptr<Clip> ToneClip(double amplitude = 0.5) {
    auto clip = std::make_shared<Clip>("tone");
    clip->SetData(ToneData(amplitude));
    return clip;
}

// Root mean square from begin to the end, or 0 when nothing lies past begin. A sine of amplitude
// 0.5 gives 0.5 / sqrt(2), about 0.354, which is the level the tests expect.
double Rms(const std::vector<float>& x, size_t begin) {
    double sum = 0;
    for (size_t i = begin; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return x.size() > begin ? std::sqrt(sum / double(x.size() - begin)) : 0.0;
}

// Estimates pitch from sign changes, two to a period. Over 24000 samples at 48 kHz, half a second,
// a 480 Hz tone crosses about 480 times: 480 / 2 / 0.5 = 480. There must be samples after begin,
// as the length of that stretch is the divisor.
double ZeroCrossingHz(const std::vector<float>& x, size_t begin, int rate) {
    int crossings = 0;
    for (size_t i = begin + 1; i < x.size(); ++i)
        if ((x[i - 1] < 0) != (x[i] < 0)) ++crossings;
    return crossings / 2.0 / (double(x.size() - begin) / rate);
}

// A macro rather than a function, so that a skip or fatal failure ends the test that uses it and
// not just a helper.
#define REQUIRE_SERVER(server) \
    if (!(server).Running()) CLAVIS_SKIP_OR_FAIL((server).Problem())

TEST(JackAudioDevice, PlaysTheEngineThroughClavisOutputPorts) {
    JackServer server(48000, 128);
    REQUIRE_SERVER(server);
    AudioEngine engine;
    // Declared after the server and the engine, so it is destroyed before both, even when an
    // assertion leaves the test early.
    JackAudioDevice device;
    Status opened = device.Open(engine, {});
    ASSERT_TRUE(opened) << opened.Message();
    EXPECT_EQ(device.SampleRate(), 48000);
    EXPECT_EQ(device.BlockFrames(), 128);
    EXPECT_EQ(device.PortName(0), "clavis:out_l");
    EXPECT_EQ(device.PortName(1), "clavis:out_r");

    JackProbe probe;
    ASSERT_TRUE(probe.Ok());
    // The test has made no connection yet, so these links to the system outputs must come from
    // Open itself.
    EXPECT_TRUE(probe.Connected("clavis:out_l", "system:playback_1"));
    EXPECT_TRUE(probe.Connected("clavis:out_r", "system:playback_2"));
    ASSERT_TRUE(probe.Connect("clavis:out_l", probe.Port("in_l")));
    ASSERT_TRUE(probe.Connect("clavis:out_r", probe.Port("in_r")));

    SourceId source = engine.CreateSource();
    engine.SetClip(source, ToneClip());
    engine.SetLoop(source, true);
    engine.Play(source);
    ASSERT_TRUE(probe.WaitFrames(48000));
    engine.CollectGarbage();

    for (int channel = 0; channel < 2; ++channel) {
        std::vector<float> out = probe.Recorded(channel);
        size_t settled = out.size() / 2;  // skip the cycles before Play reached the audio thread
        // The tolerance accepts about 0.304 to 0.404, narrow enough to catch silence, a halved
        // level or a doubled one.
        EXPECT_NEAR(Rms(out, settled), 0.5 / std::sqrt(2.0), 0.05) << "channel " << channel;
        EXPECT_NEAR(ZeroCrossingHz(out, settled, 48000), 480.0, 10.0) << "channel " << channel;
    }
    device.ReportStatus();
    device.Close();
    EXPECT_FALSE(engine.DeviceAttached());
    EXPECT_FALSE(probe.Exists("clavis:out_l"));
}

// A loop played before its sample is ready (loops render for a second or so after
// start) plays as soon as the sample arrives, however late, and says it plays meanwhile.
TEST(JackAudioDevice, ALoopPlayedBeforeItsSampleIsReadyStartsWhenTheSampleArrives) {
    JackServer server(48000, 128);
    REQUIRE_SERVER(server);
    AudioEngine engine;
    JackAudioDevice device;
    ASSERT_TRUE(device.Open(engine, {}));
    JackProbe probe;
    ASSERT_TRUE(probe.Ok());
    ASSERT_TRUE(probe.Connect("clavis:out_l", probe.Port("in_l")));

    auto late = std::make_shared<Clip>("late loop");
    // The handler does nothing, so the clip stays without samples until SetData is called below.
    late->SetOnNeeded([](Clip&, Clip::Need) {});  // rendered elsewhere, as the loops are
    SourceId source = engine.CreateSource();
    engine.SetLoop(source, true);
    engine.SetClip(source, late);
    engine.Play(source);
    ASSERT_TRUE(probe.WaitFrames(probe.FramesRecorded() + 24000));  // half a second, well past a note's wait
    EXPECT_TRUE(engine.IsPlaying(source)) << "waiting for its sample still counts as playing";
    std::vector<float> before = probe.Recorded(0);
    EXPECT_LT(Rms(before, 0), 1e-6);

    late->SetData(ToneData());
    // Read after SetData, so what is recorded from this index on belongs to the time after
    // arrival. The level check skips 4800 more frames, a tenth of a second, to let the sound
    // start.
    const size_t arrived = probe.FramesRecorded();
    ASSERT_TRUE(probe.WaitFrames(arrived + 24000));
    std::vector<float> out = probe.Recorded(0);
    EXPECT_NEAR(Rms(out, arrived + 4800), 0.5 / std::sqrt(2.0), 0.05) << "it plays once the sample is there";
    EXPECT_TRUE(engine.IsPlaying(source));

    engine.Stop(source);
    // Stop does not show in IsPlaying at once, so this polls for up to 200 * 5 ms, one second.
    for (int i = 0; i < 200 && engine.IsPlaying(source); ++i) usleep(5000);
    EXPECT_FALSE(engine.IsPlaying(source));
    engine.SetClip(source, nullptr);
    engine.CollectGarbage();
    device.Close();
}

TEST(JackAudioDevice, WithoutAServerOpenFailsWithOnePlainMessage) {
    // The process id in the name makes it unlikely that a running server matches. libjack reads
    // this variable when a client names no server.
    setenv("JACK_DEFAULT_SERVER", ("clavis-absent-" + std::to_string(getpid())).c_str(), 1);
    AudioEngine engine;
    JackAudioDevice device;
    // libjack can print its own errors to stderr, so the capture surrounds Open alone: the failure
    // has to come back in the Status with nothing printed.
    testing::internal::CaptureStderr();
    Status opened = device.Open(engine, {});
    std::string noise = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.Message().find("no JACK server"), std::string::npos) << opened.Message();
    EXPECT_EQ(noise, "");
    EXPECT_FALSE(engine.DeviceAttached());
    device.Close();
}

TEST(JackAudioDevice, GoesOnSilentlyWhenTheServerGoesAwayAndPlaysAgainWhenItIsBack) {
    JackServer server;
    REQUIRE_SERVER(server);
    AudioEngine engine;
    JackAudioDevice device;
    ASSERT_TRUE(device.Open(engine, {}));
    SourceId source = engine.CreateSource();
    engine.SetClip(source, ToneClip());
    engine.SetLoop(source, true);
    engine.Play(source);

    server.Stop();
    // The loss is noticed asynchronously; the limit is 500 * 10 ms, five seconds.
    for (int i = 0; i < 500 && !device.ServerLost(); ++i) usleep(10000);
    EXPECT_TRUE(device.ServerLost());
    testing::internal::CaptureStderr();
    // A second of frames without a server: said once, then silence; the engine takes changes.
    for (int frame = 0; frame < 60; ++frame) {
        device.ReportStatus();
        // Alternating the volume sends a real change every frame. With no device to take them, the
        // check for zero waiting commands below shows that they do not pile up.
        engine.SetVolume(source, frame % 2 ? 0.5f : 1.0f);
        engine.CollectGarbage();
        usleep(16000);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("gone away"), std::string::npos) << log;
    EXPECT_FALSE(engine.DeviceAttached());
    EXPECT_EQ(engine.WaitingCommands(), 0u);

    server.Start();
    REQUIRE_SERVER(server);
    // Reconnecting moves forward through the repeated ReportStatus calls, so the loop must keep
    // making them; it gives up after 300 * 16 ms, about 4.8 seconds.
    for (int frame = 0; frame < 300 && !device.Connected(); ++frame) {
        device.ReportStatus();
        usleep(16000);
    }
    ASSERT_TRUE(device.Connected()) << "reconnects within a few seconds of the server's return";
    EXPECT_TRUE(engine.DeviceAttached());
    JackProbe probe;
    ASSERT_TRUE(probe.Ok());
    ASSERT_TRUE(probe.Connect("clavis:out_l", probe.Port("in_l")));
    // The last silent frame, number 59, was odd and left the volume at 0.5. Without this reset the
    // level would be about 0.177 rather than 0.354.
    engine.SetVolume(source, 1.0f);
    engine.Play(source);
    ASSERT_TRUE(probe.WaitFrames(24000));
    std::vector<float> out = probe.Recorded(0);
    EXPECT_NEAR(Rms(out, out.size() / 2), 0.5 / std::sqrt(2.0), 0.05) << "it plays again";
    device.Close();
    EXPECT_FALSE(engine.DeviceAttached());
}

}  // namespace
}  // namespace clavis::audio

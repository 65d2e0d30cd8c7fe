// Notes started straight from the audio thread by an input event (a MIDI note-on
// read in the device callback), and adopted by the main thread's Play for the same
// event: the same note as the main thread's timed road, one callback sooner.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

constexpr int kRate = 48000;
constexpr int kCode = 60;

// Renders callback by callback like a device that reports its frame clock (near its
// wrap-around, which the tests cross). The key's source plays a 440 Hz sine.
struct Rig {
    explicit Rig(int callbackFrames) : callback(callbackFrames) {
        engine.AttachDevice(kRate, RenderThread::Caller);
        key = engine.CreateSource();
        engine.SetClip(key, MakeClip(SineData(440, 2.0)));
        Callback();  // the audio thread knows the source and its sample from here on
    }
    ~Rig() { engine.DetachDevice(); }

    uint32_t FrameAt(size_t index) const { return firstFrame + static_cast<uint32_t>(index); }
    size_t Callback() {
        const size_t first = left.size();
        left.resize(first + callback);
        std::vector<float> right(callback);
        RenderClock clock{FrameAt(first), 0};
        engine.RenderPlanar(left.data() + first, right.data(), callback, &clock);
        return first;
    }
    void Publish(bool enabled = true) {
        std::vector<AudioEngine::InputStart> starts(128);
        starts[kCode].source = key;
        engine.PublishInputStarts(enabled, starts);
    }
    // What a key press does on the main thread for an event at `index`.
    void Press(size_t index) {
        engine.SetVolume(key, 1.0f);
        engine.Play(key, PlayTime::AtDeviceFrame(FrameAt(index)));
    }
    size_t FirstSound(size_t from = 0) const {
        for (size_t i = from; i < left.size(); ++i)
            if (std::fabs(left[i]) > 1e-6f) return i;
        return left.size();
    }

    // Without the master limiter: its look-ahead delays every frame alike, and these
    // tests look at the frame where a note starts.
    AudioEngine engine{AudioEngineConfig{.limiter = false}};
    int callback;
    SourceId key;
    uint32_t firstFrame = 0xFFFFFFFFu - 1000;
    std::vector<float> left;
};

struct Road {
    int callback;
    int offset;             // of the event in its callback
    float earlierVolume;    // < 0: the key is silent; else a note sounds at this volume (a fade)
    bool fadeStepMeanwhile; // the main thread lowers the old note once more before the press
    bool pressQueuedEarly = false;  // the main thread's press is queued before the callback renders
};

// Both roads for one event: the main thread's alone (a timed Play, one callback
// after the event) and the audio thread's start adopted by that same Play.
std::vector<float> Render(const Road& road, bool fromAudioThread, size_t& eventIndex) {
    Rig rig(road.callback);
    rig.Publish(fromAudioThread);
    if (road.earlierVolume >= 0) {
        rig.engine.Play(rig.key, PlayTime{});
        rig.Callback();
        rig.engine.SetVolume(rig.key, road.earlierVolume);
        for (int i = 0; i < 8; ++i) rig.Callback();
    } else {
        rig.Callback();
    }
    eventIndex = rig.left.size() + static_cast<size_t>(road.offset);
    // The device callback reads the event before it renders.
    EXPECT_EQ(rig.engine.StartFromInput(kCode, 100, rig.FrameAt(eventIndex), road.offset), fromAudioThread);
    // The main thread handles the event before the next callback, or, quick, even
    // before this callback has rendered.
    if (road.pressQueuedEarly) rig.Press(eventIndex);
    rig.Callback();
    if (road.fadeStepMeanwhile) rig.engine.SetVolume(rig.key, road.earlierVolume * 0.5f);
    if (!road.pressQueuedEarly) rig.Press(eventIndex);
    EXPECT_TRUE(rig.engine.IsPlaying(rig.key));
    for (int i = 0; i < 6 + 4096 / road.callback; ++i) rig.Callback();
    return rig.left;
}

TEST(InputStart, SoundsAtTheEventsFrameAndIsTheMainThreadsNoteOneCallbackSooner) {
    const Road roads[] = {
        {128, 0, -1, false}, {128, 77, -1, false}, {128, 127, -1, false}, {64, 13, -1, false},
        {2048, 1500, -1, false},                     // a callback longer than the engine's block
        {128, 40, 0.3f, false}, {128, 40, 0.3f, true},  // a press during a release fade
        {128, 50, -1, false, true}, {128, 50, 0.3f, false, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(testing::Message() << "callback " << road.callback << ", event at " << road.offset
                                        << (road.earlierVolume >= 0 ? ", key fading" : "")
                                        << (road.fadeStepMeanwhile ? ", a fade step meanwhile" : "")
                                        << (road.pressQueuedEarly ? ", the press queued before the callback" : ""));
        size_t event = 0;
        const std::vector<float> main = Render(road, false, event);
        const std::vector<float> audio = Render(road, true, event);
        const size_t shift = static_cast<size_t>(road.callback);
        // Before the event both roads render the same (the old note, or silence).
        for (size_t i = 0; i < event; ++i) ASSERT_EQ(audio[i], main[i]) << "frame " << i;
        // From the event on, the audio thread's road is the main thread's, one callback
        // sooner, to the sample: same start, same volume, no second attack. When an
        // old note sounded, the 3 ms in which it fades out under the new one are left
        // out: it is cut one callback sooner, at another place of its own (and a fade
        // step meanwhile would have lowered it once more).
        const size_t from = event + (road.earlierVolume >= 0 ? kRate * 3 / 1000 + 1 : 0);
        double worst = 0;
        for (size_t i = from; i + shift < main.size(); ++i) worst = std::max(worst, double(std::fabs(audio[i] - main[i + shift])));
        EXPECT_LT(worst, 1e-6);
        EXPECT_GT(std::fabs(audio[event + 20]), 0.01f) << "sounding at the event's frame";
    }
}

TEST(InputStart, OnlyAPublishedPlayableSourceStarts) {
    {
        SCOPED_TRACE("switched off");
        Rig rig(128);
        rig.Publish(false);
        EXPECT_FALSE(rig.engine.StartFromInput(kCode, 100, rig.FrameAt(10), 10));
    }
    {
        SCOPED_TRACE("a code with no source, and codes outside 0..127");
        Rig rig(128);
        rig.Publish();
        EXPECT_FALSE(rig.engine.StartFromInput(kCode + 1, 100, rig.FrameAt(10), 10));
        EXPECT_FALSE(rig.engine.StartFromInput(-1, 100, rig.FrameAt(10), 10));
        EXPECT_FALSE(rig.engine.StartFromInput(128, 100, rig.FrameAt(10), 10));
    }
    {
        SCOPED_TRACE("a source destroyed after publishing");
        Rig rig(128);
        rig.Publish();
        rig.engine.DestroySource(rig.key);
        EXPECT_FALSE(rig.engine.StartFromInput(kCode, 100, rig.FrameAt(10), 10));
    }
    {
        SCOPED_TRACE("a sample whose PCM has not arrived: the main thread's road plays it");
        Rig rig(128);
        auto unloaded = std::make_shared<Clip>("later");
        rig.engine.SetClip(rig.key, unloaded);
        rig.Publish();
        rig.engine.StartFromInput(kCode, 100, rig.FrameAt(10), 10);
        rig.Callback();
        rig.Callback();
        EXPECT_EQ(rig.FirstSound(), rig.left.size());
    }
}

TEST(InputStart, ANoteTheMainThreadDoesNotAdoptFadesOut) {
    Rig rig(128);
    rig.Publish();
    const size_t at = rig.left.size() + 5;
    ASSERT_TRUE(rig.engine.StartFromInput(kCode, 100, rig.FrameAt(at), 5));
    rig.Callback();
    EXPECT_GT(std::fabs(rig.left[at + 20]), 0.01f);
    const int callbacks = static_cast<int>(RenderGraph::kAdoptSeconds * kRate / 128) + 4;
    for (int i = 0; i < callbacks; ++i) rig.Callback();
    const size_t last = rig.Callback();
    EXPECT_EQ(rig.FirstSound(last), rig.left.size()) << "silent once nobody took it";
}

TEST(InputStart, AnotherPlayOrAStopBeforeTheAdoptionHasItsUsualEffect) {
    {
        SCOPED_TRACE("a press by touch (untimed) restarts the note");
        Rig rig(128);
        rig.Publish();
        rig.engine.StartFromInput(kCode, 100, rig.FrameAt(5), 5);
        rig.Callback();
        rig.engine.Play(rig.key, PlayTime{});
        const size_t touch = rig.Callback();
        rig.Callback();
        EXPECT_NEAR(rig.left[touch + 200], SineData(440, 1.0)->samples[200 * 2] / 32767.0, 1e-3) << "restarted";
    }
    {
        SCOPED_TRACE("a stop");
        Rig rig(128);
        rig.Publish();
        rig.engine.StartFromInput(kCode, 100, rig.FrameAt(5), 5);
        rig.Callback();
        rig.engine.Stop(rig.key);
        for (int i = 0; i < 3; ++i) rig.Callback();
        EXPECT_EQ(rig.FirstSound(rig.left.size() - 128), rig.left.size());
    }
}

// The published tone reaches a note the audio thread starts: the code's cutoff times
// the velocity's factor, a factor of 0 leaving the note unfiltered.
TEST(InputStart, ANoteStartedFromInputTakesTheToneForItsVelocity) {
    auto level = [](int velocity) {
        Rig rig(128);
        std::vector<AudioEngine::InputStart> starts(128);
        starts[kCode] = {rig.key, 1.0f, 220.0f};
        std::vector<float> tones(128, 0.0f);
        tones[30] = 0.5f;  // 110 Hz: two octaves below the key's 440 Hz
        rig.engine.PublishInputStarts(true, starts, {}, std::nullopt, tones);
        const size_t at = rig.left.size();
        EXPECT_TRUE(rig.engine.StartFromInput(kCode, velocity, rig.FrameAt(at), 0));
        rig.Press(at);
        for (int i = 0; i < 40; ++i) rig.Callback();
        return Rms(rig.left, at + 2000, rig.left.size());
    };
    const double open = level(127);
    EXPECT_GT(open, 0.1);
    EXPECT_NEAR(20.0 * std::log10(level(30) / open), -24.6, 1.5);
}

}  // namespace
}  // namespace clavis::audio::test

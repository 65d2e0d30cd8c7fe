// Notes played at the time of the event that asked for them: one device callback
// after that time, to the frame, whatever place in a callback the event had.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

constexpr int kRate = 48000;

// Renders callback by callback like a device that reports its clock. The frame
// clock starts just short of its wrap-around, which every test then crosses.
struct ClockedRig {
    explicit ClockedRig(int callbackFrames) : callback(callbackFrames) { engine.AttachDevice(kRate, RenderThread::Caller); }
    ~ClockedRig() { engine.DetachDevice(); }

    // Device frame and steady time of the output frame with this index.
    uint32_t FrameAt(size_t index) const { return firstFrame + static_cast<uint32_t>(index); }
    int64_t NanosAt(size_t index) const { return firstNanos + static_cast<int64_t>(index) * 1000000000 / kRate; }

    // One callback; returns the index of its first frame.
    size_t Callback(bool withClock = true) {
        const size_t first = left.size();
        left.resize(first + callback);
        std::vector<float> right(callback);
        RenderClock clock{FrameAt(first), NanosAt(first)};
        engine.RenderPlanar(left.data() + first, right.data(), callback, withClock ? &clock : nullptr);
        return first;
    }
    size_t FirstSound(size_t from = 0) const {
        for (size_t i = from; i < left.size(); ++i)
            if (std::fabs(left[i]) > 1e-6f) return i;
        return left.size();
    }
    SourceId ConstantSource(float volume = 1.0f) {
        SourceId id = engine.CreateSource();
        engine.SetClip(id, MakeClip(ConstantData(0.5, 1.0)));
        engine.SetVolume(id, volume);
        return id;
    }

    AudioEngine engine{Unlimited()};
    int callback;
    uint32_t firstFrame = 0xFFFFFFFFu - 1000;
    int64_t firstNanos = 5'000'000'000;
    std::vector<float> left;
};

TEST(TimedPlay, StartsOneCallbackAfterTheEventToTheFrameOnEitherClock) {
    struct Case { int callback; int eventOffset; };
    // 2048 frames is longer than the engine's 1024-frame block, so the start falls in a later piece.
    const Case cases[] = {{128, 0}, {128, 1}, {128, 77}, {128, 127}, {64, 0}, {64, 63}, {2048, 1500}};
    for (bool steady : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "callback " << c.callback << ", event at " << c.eventOffset
                                            << (steady ? ", steady clock" : ", frame clock"));
            ClockedRig rig(c.callback);
            SourceId id = rig.ConstantSource();
            rig.Callback();
            // The event came in during this callback; the main thread plays the note before the next one.
            const size_t eventIndex = rig.Callback() + static_cast<size_t>(c.eventOffset);
            rig.engine.Play(id, steady ? PlayTime::AtSteady(std::chrono::steady_clock::time_point(
                                             std::chrono::nanoseconds(rig.NanosAt(eventIndex))))
                                       : PlayTime::AtDeviceFrame(rig.FrameAt(eventIndex)));
            EXPECT_TRUE(rig.engine.IsPlaying(id));
            for (int i = 0; i < 3; ++i) rig.Callback();
            const size_t expected = eventIndex + static_cast<size_t>(c.callback);
            if (steady)
                EXPECT_NEAR(double(rig.FirstSound()), double(expected), 1.0);
            else
                EXPECT_EQ(rig.FirstSound(), expected);
            EXPECT_NEAR(rig.left.back(), 0.5f, 1e-3f) << "then plays on at its volume";
        }
    }
}

TEST(TimedPlay, LateUntimedOrForeignTimesStartAtTheNextBlock) {
    struct Case { const char* what; int64_t eventFromNextCallback; bool timed; bool deviceClock; };
    const Case cases[] = {
        {"already passed", -3 * 128, true, true},
        {"on a clock far from the device's", 10 * kRate, true, true},
        {"without a time", 0, false, true},
        {"on a device that gives no clock", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClockedRig rig(128);
        SourceId id = rig.ConstantSource();
        rig.Callback(c.deviceClock);
        const size_t next = rig.left.size();
        const uint32_t eventFrame = rig.FrameAt(next) + static_cast<uint32_t>(c.eventFromNextCallback);
        rig.engine.Play(id, c.timed ? PlayTime::AtDeviceFrame(eventFrame) : PlayTime{});
        rig.Callback(c.deviceClock);
        rig.Callback(c.deviceClock);
        EXPECT_EQ(rig.FirstSound(), next);
    }
}

TEST(TimedPlay, AStopBeforeTheStartCancelsIt) {
    ClockedRig rig(128);
    SourceId id = rig.ConstantSource();
    // Stamped 100 frames into the next callback, so the start is two callbacks away.
    const size_t eventIndex = rig.Callback() + 128 + 100;
    rig.engine.Play(id, PlayTime::AtDeviceFrame(rig.FrameAt(eventIndex)));
    rig.Callback();
    EXPECT_TRUE(rig.engine.IsPlaying(id)) << "waiting to start counts as playing";
    rig.engine.Stop(id);
    for (int i = 0; i < 4; ++i) rig.Callback();
    EXPECT_EQ(rig.FirstSound(), rig.left.size()) << "never sounded";
    EXPECT_FALSE(rig.engine.IsPlaying(id));
}

TEST(TimedPlay, ARestartKeepsTheOldNoteAtItsLevelUntilTheNewOneStarts) {
    ClockedRig rig(128);
    SourceId id = rig.ConstantSource(0.5f);
    rig.engine.Play(id, PlayTime{});
    rig.Callback();
    rig.Callback();
    ASSERT_NEAR(rig.left.back(), 0.25f, 1e-3f);

    // A key press: full volume and a restart, timed 40 frames into the next callback.
    const size_t eventIndex = rig.Callback() + 40;
    rig.engine.SetVolume(id, 1.0f);
    rig.engine.Play(id, PlayTime::AtDeviceFrame(rig.FrameAt(eventIndex)));
    const size_t next = rig.Callback();
    rig.Callback();
    const size_t start = eventIndex + 128;
    ASSERT_EQ(start, next + 40);
    for (size_t i = next; i < start; ++i) ASSERT_NEAR(rig.left[i], 0.25f, 1e-3f) << "frame " << i - next;
    EXPECT_GT(rig.left[start], 0.5f) << "the new note starts at full volume while the old one fades";
    EXPECT_NEAR(rig.left.back(), 0.5f, 1e-3f) << "then the new note alone";
}

TEST(TimedPlay, PlayTakesTheTimeOfTheInputEventBeingHandled) {
    ClockedRig rig(128);
    SourceId id = rig.ConstantSource();
    const size_t eventIndex = rig.Callback() + 30;
    PlayTime event = PlayTime::AtDeviceFrame(rig.FrameAt(eventIndex));
    rig.engine.SetInputTimeSource([&] { return event; });
    rig.engine.Play(id);
    rig.Callback();
    rig.Callback();
    EXPECT_EQ(rig.FirstSound(), eventIndex + 128);

    event = PlayTime{};  // no event being handled: at the next block
    rig.engine.Stop(id);
    rig.Callback();
    rig.Callback();
    rig.engine.Play(id);
    const size_t next = rig.Callback();
    EXPECT_EQ(rig.FirstSound(next), next);
}

}  // namespace
}  // namespace clavis::audio::test

namespace clavis::audio::test {
namespace {

// A note planned on the output stream starts at that very frame, on a device with a
// clock and on one without (offline), however far ahead within reason; one planned
// for a frame already rendered starts at the next block.
TEST(TimedPlay, AStreamFrameStartsThereOnEveryDevice) {
    struct Case {
        const char* what;
        int64_t ahead;  // frames from the next callback's start
        bool deviceClock;
    };
    const Case cases[] = {
        {"in the next callback", 77, true},
        {"in the next callback, offline", 77, false},
        {"several engine blocks on", 3 * 1024 + 5, false},
        {"a second on", 48000, true},
        {"already rendered", -50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClockedRig rig(128);
        SourceId id = rig.ConstantSource();
        rig.Callback(c.deviceClock);
        const size_t next = rig.left.size();
        ASSERT_EQ(rig.engine.RenderedFrames(), next);
        rig.engine.Play(id, PlayTime::AtStreamFrame(uint64_t(int64_t(next) + c.ahead)));
        while (rig.left.size() < next + 50000) rig.Callback(c.deviceClock);
        EXPECT_EQ(rig.FirstSound(), c.ahead < 0 ? next : size_t(int64_t(next) + c.ahead));
    }
}

}  // namespace
}  // namespace clavis::audio::test

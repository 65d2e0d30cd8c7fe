#include <gtest/gtest.h>

#include <cmath>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

constexpr size_t kHeadFrames = 9600;  // 0.2 s
constexpr size_t kFadeFrames = 480;

// A 1 s tone whose level falls all the way, so any frame of it tells where it is.
std::shared_ptr<ClipData> Whole(double hz) {
    auto data = SineData(hz, 1.0);
    const size_t frames = data->Frames();
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            auto& s = data->samples[i * 2 + c];
            s = static_cast<int16_t>(std::lround(s * (1.6 * (1.0 - static_cast<double>(i) / frames))));
        }
    return data;
}

// Its first kHeadFrames exactly, then a fade, as the bank's head renderer gives.
std::shared_ptr<ClipData> HeadOf(const ClipData& whole) {
    auto head = std::make_shared<ClipData>(whole);
    head->samples.resize((kHeadFrames + kFadeFrames) * 2);
    for (size_t i = 0; i < kFadeFrames; ++i)
        for (int c = 0; c < 2; ++c) {
            auto& s = head->samples[(kHeadFrames + i) * 2 + c];
            s = static_cast<int16_t>(s * (1.0 - static_cast<double>(i + 1) / kFadeFrames));
        }
    head->headFrames = kHeadFrames;
    return head;
}

// What a voice playing the whole tone from its start gives.
std::vector<float> Reference(const std::shared_ptr<ClipData>& whole, double seconds) {
    OfflineRig rig(256, Unlimited());  // no look-ahead delay: frames line up with the clip
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(whole));
    rig.engine.Play(id);
    rig.Render(seconds);
    return rig.left;
}

// A key pressed before its sample was ready plays the head; the whole sample comes
// in while the head still sounds, and the voice goes on in it at the same frame.
TEST(HeadHandOver, AVoiceMovesOnToTheWholeSampleWithoutASeam) {
    for (double handOver : {0.0, 0.05, 0.19}) {
        SCOPED_TRACE(handOver);
        auto whole = Whole(500.0);
        OfflineRig rig(256, Unlimited());  // no look-ahead delay: frames line up with the clip
        SourceId id = rig.engine.CreateSource();
        auto clip = std::make_shared<Clip>("Organ/60");
        clip->SetData(HeadOf(*whole));  // the clip alone holds the head from here on
        rig.engine.SetClip(id, clip);
        rig.engine.Play(id);
        if (handOver > 0) rig.Render(handOver);
        clip->SetData(whole);  // the head goes to the engine, to be freed once unused
        rig.Render(1.0 - handOver);
        const std::vector<float> expected = Reference(whole, 1.0);
        ASSERT_EQ(rig.left.size(), expected.size());
        double worst = 0;
        for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::fabs(double(rig.left[i]) - expected[i]));
        EXPECT_LT(worst, 1e-6) << "differs from the whole sample played from its start";
        EXPECT_GT(Rms(rig.left, rig.Frame(0.5), rig.Frame(0.6)), 0.05) << "sounds on past the head";
    }
}

// Too late, or another clip by then: the head rings out, fading, and stays itself.
TEST(HeadHandOver, AHeadOverOrOfAnotherClipFadesOutAsItIs) {
    struct Case {
        const char* what;
        double installAt;
        bool otherClip;
    };
    for (const Case& c : {Case{"the whole sample came after the head ended", 0.3, false},
                          Case{"the source was given another clip", 0.1, true}}) {
        SCOPED_TRACE(c.what);
        auto whole = Whole(500.0);
        OfflineRig rig(256, Unlimited());  // no look-ahead delay: frames line up with the clip
        SourceId id = rig.engine.CreateSource();
        auto clip = std::make_shared<Clip>("Organ/60");
        clip->SetData(HeadOf(*whole));
        rig.engine.SetClip(id, clip);
        rig.engine.Play(id);
        rig.Render(c.installAt);
        if (c.otherClip) rig.engine.SetClip(id, MakeClip(Whole(700.0), "Flute/60"));
        clip->SetData(whole);
        rig.Render(1.0 - c.installAt);
        const std::vector<float> expected = Reference(whole, 1.0);
        double worst = 0;
        for (size_t i = 0; i < kHeadFrames; ++i) worst = std::max(worst, std::fabs(double(rig.left[i]) - expected[i]));
        EXPECT_LT(worst, 1e-6) << "the head itself plays as it is";
        EXPECT_LT(MaxAbs(rig.left, kHeadFrames + kFadeFrames + 4), 1e-6) << "and nothing after it";
        EXPECT_LT(MaxStep(rig.left), 0.1) << "its end fades instead of clicking";
    }
}

}  // namespace
}  // namespace clavis::audio::test

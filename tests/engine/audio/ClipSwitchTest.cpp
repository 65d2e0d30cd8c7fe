#include <gtest/gtest.h>

#include <cmath>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

// A clip whose level rises from 0 to `top` over its `seconds`: the level tells where
// in the clip a voice is.
std::shared_ptr<ClipData> Ramp(double top, double seconds) {
    auto data = ConstantData(0.0, seconds);
    const size_t frames = data->Frames();
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) data->samples[i * 2 + c] = static_cast<int16_t>(std::lround(top * 32767.0 * double(i) / double(frames)));
    return data;
}

constexpr int kGrid = 4800;  // 0.1 s

// A source that repeats `clip`, playing from the rig's first frame.
SourceId PlayLoop(OfflineRig& rig, std::shared_ptr<Clip> clip) {
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetLoop(id, true);
    rig.engine.SetClip(id, std::move(clip));
    rig.engine.Play(id);
    return id;
}

// A playing loop moves on to the new clip at its next grid line, at the same place
// in it, cross-fading over 5 ms: no restart and no step.
TEST(ClipSwitch, APlayingLoopSwitchesAtTheNextGridLineWhereItIs) {
    OfflineRig rig(256, Unlimited());
    SourceId id = PlayLoop(rig, MakeClip(Ramp(0.4, 1.0), "low"));
    rig.Render(0.13);
    rig.engine.SwitchClip(id, MakeClip(Ramp(0.8, 1.0), "high"), kGrid);
    EXPECT_TRUE(rig.engine.IsPlaying(id));
    rig.Render(0.3);
    rig.engine.CollectGarbage();
    EXPECT_TRUE(rig.engine.IsPlaying(id)) << "the source plays its new clip";
    EXPECT_EQ(rig.engine.GetClip(id)->Name(), "high");
    auto at = [&](double seconds) { return rig.left[rig.Frame(seconds)]; };
    EXPECT_NEAR(at(0.19), 0.4 * 0.19, 2e-3) << "the old clip until the grid line at 0.2 s";
    EXPECT_NEAR(at(0.21), 0.8 * 0.21, 2e-3) << "the new one from where the old one was, not from its start";
    EXPECT_LT(MaxStep(rig.left), 0.4 * 0.2 / 240 * 2 + 1e-3) << "cross-faded";
}

// A switch whose PCM is not in yet waits for it, the old clip playing on; a source
// that is not playing takes the clip as SetClip gives it.
TEST(ClipSwitch, ASwitchWaitsForItsPcmAndAStoppedSourceTakesTheClip) {
    OfflineRig rig(256, Unlimited());
    SourceId id = PlayLoop(rig, MakeClip(ConstantData(0.25, 0.5), "old"));
    rig.Render(0.05);
    auto late = std::make_shared<Clip>("late");
    late->SetOnNeeded([](Clip&, Clip::Need) {});
    rig.engine.SwitchClip(id, late, kGrid);
    rig.Render(0.2);
    EXPECT_NEAR(rig.left.back(), 0.25, 1e-3) << "the old clip plays on";
    EXPECT_TRUE(rig.engine.IsPlaying(id));
    late->SetData(ConstantData(0.5, 0.5));
    const size_t from = rig.Render(0.2);
    EXPECT_NEAR(rig.left[from + rig.Frame(0.04)], 0.25, 1e-3) << "until the grid line at 0.3 s";
    EXPECT_NEAR(rig.left.back(), 0.5, 1e-3);

    rig.engine.Stop(id);
    rig.Render(0.05);
    rig.engine.SwitchClip(id, MakeClip(ConstantData(0.125, 0.5), "next"), kGrid);
    rig.engine.Play(id);
    const size_t played = rig.Render(0.05);
    EXPECT_NEAR(rig.left[played + rig.Frame(0.02)], 0.125, 1e-3) << "played from its start";
}

// While the cross-fade reads the clip left, its PCM is not freed, even when nothing
// else holds that clip any more.
TEST(ClipSwitch, ThePcmLeftIsKeptUntilTheCrossFadeEnds) {
    OfflineRig rig(64, Unlimited());
    SourceId id = PlayLoop(rig, MakeClip(ConstantData(0.25, 0.5), "old"));
    rig.Render(0.09);
    rig.engine.SwitchClip(id, MakeClip(ConstantData(0.5, 0.5), "new"), kGrid);
    rig.Render(0.0115);  // 1.5 ms into the 5 ms cross-fade
    rig.engine.CollectGarbage();
    rig.engine.CollectGarbage();
    EXPECT_GE(rig.engine.PendingGarbage(), 1u) << "the old PCM is still read";
    rig.Render(0.01);
    rig.engine.CollectGarbage();
    rig.engine.CollectGarbage();
    EXPECT_EQ(rig.engine.PendingGarbage(), 0u);
    EXPECT_NEAR(rig.left.back(), 0.5, 1e-3);
}

}  // namespace
}  // namespace clavis::audio::test

#include <gtest/gtest.h>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

// The key release fade: every 0.02 s the volume drops by 0.1 × multiplier × frame time,
// here with the steepest multiplier (128) and 60 frames a second, so steps of ~0.21.
void Fade(OfflineRig& rig, SourceId id, double frameTime) {
    float volume = 1.0f;
    double sinceStep = 1.0;
    while (volume > 0.0f) {
        if (sinceStep >= 0.02) {
            const float multiplier = volume > 0.8f ? 128.0f : volume > 0.2f ? 64.0f : 32.0f;
            volume = volume + static_cast<float>(frameTime) * -0.1f * multiplier;
            rig.engine.SetVolume(id, volume);
            sinceStep = 0.0;
        }
        rig.Render(frameTime);
        sinceStep += frameTime;
    }
    rig.Render(0.05);
}

struct RampCase {
    const char* name;
    int deviceBlock;
    double frameTime;
};

class VolumeRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(VolumeRamp, FadeStepsNeverJump) {
    const RampCase& c = GetParam();
    OfflineRig rig(c.deviceBlock, Unlimited());
    SourceId id = rig.engine.CreateSource();
    // A constant signal: any change from sample to sample is the gain moving.
    rig.engine.SetClip(id, MakeClip(ConstantData(0.9, 5.0)));
    rig.engine.Play(id);
    rig.Render(0.1);
    Fade(rig, id, c.frameTime);

    EXPECT_LT(rig.left.back(), 1e-6f) << "faded to silence";
    EXPECT_TRUE(rig.engine.IsPlaying(id)) << "a fade never stops playback";
    // Unramped, the first step alone would jump by 0.9 × 0.21 = 0.19.
    EXPECT_LT(MaxStep(rig.left), 0.002);
}

INSTANTIATE_TEST_SUITE_P(Blocks, VolumeRamp,
                         ::testing::Values(RampCase{"TinyBlocks", 32, 1.0 / 60}, RampCase{"SmallBlocks", 128, 1.0 / 60},
                                           RampCase{"LargeBlocks", 1024, 1.0 / 60},
                                           RampCase{"OddBlocksSlowFrames", 441, 0.033}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeRampMixer, GroupVolumeStepsNeverJump) {
    OfflineRig rig(128, Unlimited());
    Mixer* mixer = rig.LoadAssetMixer("InstrumentMixer.json");
    ASSERT_NE(mixer, nullptr);
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetOutput(id, mixer);
    rig.engine.SetClip(id, MakeClip(ConstantData(0.9, 2.0)));
    rig.engine.Play(id);
    rig.Render(0.1);
    for (float db : {-6.0f, -20.0f, 0.0f, -80.0f, 0.0f}) {
        mixer->SetFloat("InstrumentVolume", db);
        rig.Render(0.1);
    }
    EXPECT_LT(MaxStep(rig.left), 0.9 / 0.02 / 48000.0 * 1.05) << "a full swing takes the whole 20 ms ramp";
    EXPECT_NEAR(rig.left.back(), 0.9, 1e-3);
}

}  // namespace
}  // namespace clavis::audio::test

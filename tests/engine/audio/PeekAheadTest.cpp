// The limiter's look at the mix's future must leave the mix itself exactly as it was:
// every playback, group and effect it runs on is put back.
#include <gtest/gtest.h>

#include <vector>

#include "AudioTestSupport.h"
#include "engine/audio/Mixer.h"

namespace clavis::audio::test {
namespace {

struct Played {
    std::vector<float> left, right;
    float lowestGain = 1.0f;
};

// Notes on the instrument mixer with every effect on, a stretched loop on the
// accompaniment mixer, restarts, volume changes, stops and an effect switched off and
// on again, all quiet enough that the limiter has nothing to do.
Played Play(bool limiter, int deviceBlock) {
    AudioEngineConfig config;
    config.limiter = limiter;
    config.blockFrames = 96;  // longer calls are split into blocks of this, and a peek runs past them
    OfflineRig rig(deviceBlock, config);
    Mixer* keys = rig.LoadAssetMixer("InstrumentMixer.json");
    Mixer* loops = rig.LoadAssetMixer("AccompanimentMixer.json");
    if (!keys || !loops) return {};
    keys->SetFloat("InstrumentReverb", 0.0f);
    keys->SetFloat("InstrumentDelay", 1.0f);
    keys->SetFloat("InstrumentDelay2", 0.6f);
    keys->SetFloat("InstrumentFlange", 1.0f);
    loops->SetFloat("DrumBPM", 130.0f);
    std::vector<SourceId> notes;
    for (double hz : {220.0, 277.2, 329.6, 440.0}) {
        SourceId id = rig.engine.CreateSource();
        rig.engine.SetOutput(id, keys);
        rig.engine.SetClip(id, MakeClip(SineData(hz, 0.4, 48000, 2, 0.015)));
        if (hz > 400.0) rig.engine.SetTone(id, 300.0f);  // a filtered note: its filter's state is put back too
        notes.push_back(id);
    }
    SourceId loop = rig.engine.CreateSource();
    rig.engine.SetOutput(loop, loops);
    rig.engine.SetClip(loop, MakeClip(BurstData(150.0, 0.1, 0.25)));
    rig.engine.SetLoop(loop, true);
    rig.engine.SetVolume(loop, 0.1f);
    rig.engine.Play(loop);
    for (int round = 0; round < 3; ++round) {
        for (SourceId id : notes) {
            rig.engine.Play(id);
            rig.Render(0.013);
        }
        rig.engine.SetVolume(notes[1], 0.5f);
        rig.Render(0.05);
        rig.engine.Stop(notes[2]);
        keys->SetFloat("PitchShifter", round == 1 ? 1.3f : 0.8f);
        rig.Render(0.1);
        keys->SetFloat("InstrumentReverb", round == 0 ? -10000.0f : 0.0f);
        keys->SetFloat("InstrumentFlange", round == 1 ? 0.0f : 1.0f);
        rig.Render(0.2);
    }
    rig.Render(1.0);
    return {rig.left, rig.right, rig.engine.TakeLimiterLowestGain()};
}

TEST(PeekAhead, TheLimitersLookAtTheFutureLeavesTheMixBitForBitAsItWas) {
    for (int deviceBlock : {64, 128, 250}) {
        SCOPED_TRACE(testing::Message() << "device blocks of " << deviceBlock);
        const Played plain = Play(false, deviceBlock);
        const Played limited = Play(true, deviceBlock);
        ASSERT_GT(MaxAbs(plain.left), 0.05) << "it sounds";
        ASSERT_LT(MaxAbs(plain.left), 0.8) << "under the ceiling, so that the limiter only looks";
        EXPECT_EQ(limited.lowestGain, 1.0f);
        ASSERT_EQ(plain.left.size(), limited.left.size());
        size_t firstDifference = plain.left.size();
        for (size_t i = 0; i < plain.left.size() && firstDifference == plain.left.size(); ++i)
            if (plain.left[i] != limited.left[i] || plain.right[i] != limited.right[i]) firstDifference = i;
        EXPECT_EQ(firstDifference, plain.left.size()) << "the outputs part at frame " << firstDifference;
    }
}

}  // namespace
}  // namespace clavis::audio::test

/*
 * Drives an audio engine from the calling side and checks both what it reports about a source and
 * what it puts out. In all tests but one, an OfflineRig renders audio on request, so time passes
 * only inside Render and no sound card is needed. The usual path is create a source, give it a
 * clip, Play, Render, then measure the left channel. Render appends to that channel and returns
 * the frame where its new part begins, which later checks use as their zero point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

// A 1 s clip whose amplitude falls linearly from 0.8 to 0, so the level tells
// where in the clip the voice is.
std::shared_ptr<ClipData> FallingTone() {
    // SineData's tone peaks at 0.5, so the envelope starts at 1.6 to give 0.5 * 1.6 = 0.8. Halfway
    // through the clip it is 0.8, leaving a peak of 0.4.
    auto data = SineData(500.0, 1.0);
    const size_t frames = data->Frames();
    for (size_t i = 0; i < frames; ++i) {
        const double envelope = 1.6 * (1.0 - static_cast<double>(i) / frames);
        for (int c = 0; c < 2; ++c) {
            // Samples are interleaved stereo, and both channels of a frame get the same envelope,
            // so either one can be measured.
            auto& s = data->samples[i * 2 + c];
            s = static_cast<int16_t>(std::lround(s * envelope));
        }
    }
    return data;
}

TEST(AudioSource, PlayingStateFollowsPlayStopAndClipEnd) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(SineData(440.0, 0.2)));
    EXPECT_FALSE(rig.engine.IsPlaying(id));

    rig.engine.Play(id);
    EXPECT_TRUE(rig.engine.IsPlaying(id)) << "true at once, before the audio thread ran";
    rig.Render(0.1);
    EXPECT_TRUE(rig.engine.IsPlaying(id));
    // Brings the total to 0.25 s, past the clip's 0.2 s. The silence check starts at 0.21 s,
    // leaving 10 ms after the end.
    rig.Render(0.15);
    EXPECT_FALSE(rig.engine.IsPlaying(id)) << "a clip that does not loop ends by itself";
    EXPECT_LT(MaxAbs(rig.left, rig.Frame(0.21)), 1e-6);

    rig.engine.Play(id);
    rig.Render(0.05);
    rig.engine.Stop(id);
    EXPECT_FALSE(rig.engine.IsPlaying(id)) << "false at once after Stop";
    rig.Render(0.05);
    EXPECT_FALSE(rig.engine.IsPlaying(id));
    // Looks at only the last 0.04 s of the 0.05 s rendered after Stop; the first 10 ms are left
    // out for the sound to die away.
    EXPECT_LT(MaxAbs(rig.left, rig.left.size() - rig.Frame(0.04)), 1e-6) << "stopped sound is silent";
}

TEST(AudioSource, LoopingSourcePlaysOnPastTheClipEnd) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(SineData(480.0, 0.1)));  // whole periods, so the seam is smooth
    rig.engine.SetLoop(id, true);
    EXPECT_TRUE(rig.engine.Loop(id));
    rig.engine.Play(id);
    rig.Render(0.5);
    EXPECT_TRUE(rig.engine.IsPlaying(id));
    // By 0.3 s the 0.1 s clip has run through three times, so a full level here can only come from
    // repeats. A sine of peak 0.5 has an RMS of about 0.354.
    EXPECT_NEAR(Rms(rig.left, rig.Frame(0.3), rig.Frame(0.5)), 0.5 / std::sqrt(2.0), 0.01);
    // At 48 kHz this tone moves at most 2 * pi * 480 / 48000 * 0.5, about 0.031, between samples.
    // The limit is roughly twice that, so a jump at the seam would stand out.
    EXPECT_LT(MaxStep(rig.left), 0.07) << "no click at the loop seam";
}

TEST(AudioSource, PlayOnAPlayingSourceRestartsFromTheBeginning) {
    OfflineRig rig(256, Unlimited());
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(FallingTone()));
    rig.engine.Play(id);
    rig.Render(0.6);  // the tone is down to 0.8 * 0.45 at 0.55 s
    const double before = MaxAbs(rig.left, rig.Frame(0.55), rig.Frame(0.6));
    EXPECT_NEAR(before, 0.36, 0.02);

    rig.engine.Play(id);
    EXPECT_TRUE(rig.engine.IsPlaying(id));
    const size_t restart = rig.Render(0.1);
    EXPECT_TRUE(rig.engine.IsPlaying(id));
    // Between 10 and 30 ms into the clip the envelope peaks at 0.8 * 0.99, about 0.79. Had the
    // voice merely played on, the level would be near 0.31.
    const double after = MaxAbs(rig.left, restart + rig.Frame(0.01), restart + rig.Frame(0.03));
    EXPECT_NEAR(after, 0.79, 0.03) << "the clip started again at full level";
    // The restarted tone alone steps by up to 0.052 and the old one, at about 0.32, by 0.021. Even
    // both overlapping stay under the limit.
    EXPECT_LT(MaxStep(rig.left), 0.1) << "the cut note fades out instead of clicking";
}

TEST(AudioSource, VolumeReadsBackWhatWasWrittenAndScalesTheSound) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(ConstantData(0.5, 1.0)));
    EXPECT_FLOAT_EQ(rig.engine.Volume(id), 1.0f);
    rig.engine.SetVolume(id, 0.7952f);
    EXPECT_EQ(rig.engine.Volume(id), 0.7952f);
    // The value must be stored without clamping, since a caller that reads the volume back to
    // compute its next step relies on getting exactly what it wrote.
    rig.engine.SetVolume(id, -0.25f);  // a fade may step below zero
    EXPECT_EQ(rig.engine.Volume(id), -0.25f);
    rig.engine.SetVolume(id, 0.25f);
    rig.engine.Play(id);
    rig.Render(0.1);
    // The clip is a constant 0.5, so a single sample shows the gain: 0.5 * 0.25 = 0.125.
    EXPECT_NEAR(rig.left[rig.Frame(0.05)], 0.125, 1e-3);
}

TEST(AudioSource, StaleAndDefaultIdsAreIgnored) {
    OfflineRig rig;
    SourceId none;
    rig.engine.Play(none);
    rig.engine.SetVolume(none, 0.5f);
    EXPECT_FALSE(rig.engine.IsPlaying(none));
    EXPECT_FALSE(rig.engine.IsValid(none));

    SourceId first = rig.engine.CreateSource();
    rig.engine.DestroySource(first);
    SourceId second = rig.engine.CreateSource();
    // Both ids now share an index, so validity has to rest on more than the index. Otherwise the
    // Play and SetVolume on the old id below would start and mute the new source.
    EXPECT_EQ(first.index, second.index) << "the slot is reused";
    EXPECT_FALSE(rig.engine.IsValid(first));
    rig.engine.SetClip(second, MakeClip(ConstantData(0.5, 1.0)));
    rig.engine.Play(first);
    rig.engine.SetVolume(first, 0.0f);
    EXPECT_FALSE(rig.engine.IsPlaying(second));
    EXPECT_FLOAT_EQ(rig.engine.Volume(second), 1.0f);
}

TEST(AudioSource, CreateSourceFailsCleanlyWhenAllAreInUse) {
    AudioEngineConfig config;
    config.maxSources = 3;
    OfflineRig rig(256, config);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rig.engine.CreateSource().Valid());
    // Running out is reported through an invalid id, which callers can test with Valid().
    EXPECT_FALSE(rig.engine.CreateSource().Valid());
}

TEST(AudioSource, NoteWaitsForPcmThatArrivesSoon) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    auto clip = std::make_shared<Clip>("late");
    int requests = 0;
    // Must be set before SetClip, because handing the clip to the source is what triggers the
    // request.
    clip->SetOnNeeded([&](Clip&, Clip::Need) { ++requests; });
    rig.engine.SetClip(id, clip);
    EXPECT_EQ(requests, 1) << "giving a source a clip asks for its PCM";
    rig.engine.Play(id);
    rig.Render(0.05);
    // 0.05 s is still within the time a note will wait; the next test shows that the wait is over
    // by 0.2 s.
    EXPECT_TRUE(rig.engine.IsPlaying(id)) << "waiting counts as playing";
    EXPECT_LT(MaxAbs(rig.left), 1e-6);

    clip->SetData(ConstantData(0.5, 0.5));
    const size_t arrived = rig.Render(0.1);
    EXPECT_TRUE(rig.engine.IsPlaying(id));
    EXPECT_NEAR(rig.left[arrived + rig.Frame(0.02)], 0.5, 1e-3) << "starts as soon as the PCM is there";
}

TEST(AudioSource, NoteGivesUpWhenPcmNeverArrives) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    auto clip = std::make_shared<Clip>("never");
    rig.engine.SetClip(id, clip);
    rig.engine.Play(id);
    rig.Render(0.2);
    EXPECT_FALSE(rig.engine.IsPlaying(id));
    // The PCM comes after the wait has ended, so it must not revive the old Play; sounding again
    // would take a new one.
    clip->SetData(ConstantData(0.5, 0.5));
    rig.Render(0.1);
    EXPECT_LT(MaxAbs(rig.left), 1e-6) << "a note that gave up does not start late";
}

TEST(AudioSource, ALoopWaitsForItsPcmHoweverLongItTakes) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    auto clip = std::make_shared<Clip>("late loop");
    // Though empty, the callback matters: it marks the clip as one whose PCM may still come. The
    // next test leaves it out, and there the loop is refused.
    clip->SetOnNeeded([](Clip&, Clip::Need) {});  // rendered elsewhere, as the loops are
    rig.engine.SetLoop(id, true);
    rig.engine.SetClip(id, clip);
    rig.engine.Play(id);
    // Five times as long as the wait that makes a one-shot note give up above.
    rig.Render(1.0);
    EXPECT_TRUE(rig.engine.IsPlaying(id)) << "a loop has no moment to miss";
    clip->SetData(ConstantData(0.5, 0.5));
    const size_t arrived = rig.Render(0.1);
    EXPECT_NEAR(rig.left[arrived + rig.Frame(0.05)], 0.5, 1e-3) << "starts as soon as the PCM is there";
    rig.engine.Stop(id);
    rig.Render(0.05);
    EXPECT_FALSE(rig.engine.IsPlaying(id));
}

TEST(AudioSource, ALoopWhosePcmCanNeverComeDoesNotPlay) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetLoop(id, true);
    rig.engine.SetClip(id, std::make_shared<Clip>("damaged"));  // nobody renders it
    rig.engine.Play(id);
    // Asked before any rendering, so the refusal comes from Play itself and not from a timeout.
    EXPECT_FALSE(rig.engine.IsPlaying(id));
    rig.Render(0.5);
    EXPECT_FALSE(rig.engine.IsPlaying(id)) << "it would never sound";
}

TEST(AudioSource, NewClipOnASoundingNoteTakesEffectAtTheNextPlay) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(ConstantData(0.25, 1.0), "old"));
    rig.engine.Play(id);
    rig.Render(0.1);
    rig.engine.SetClip(id, MakeClip(ConstantData(0.5, 1.0), "new"));
    // IsPlaying answers for the clip the source now holds, not for whatever is still audible from
    // it.
    EXPECT_FALSE(rig.engine.IsPlaying(id));
    const size_t switched = rig.Render(0.1);
    EXPECT_NEAR(rig.left[switched + rig.Frame(0.05)], 0.25, 1e-3) << "the old note rings on, no click";
    // ... but the source does not play its clip: asked at once, and once the audio
    // thread took the new clip. So a player that starts what is not playing (the
    // loop player's selection) starts the new clip rather than leave the old one on.
    EXPECT_FALSE(rig.engine.IsPlaying(id));

    rig.engine.Play(id);
    const size_t replayed = rig.Render(0.1);
    // The old clip lasts 1 s and would still be sounding here. A reading of 0.5 rather than 0.25 +
    // 0.5 = 0.75 shows that Play cut it.
    EXPECT_NEAR(rig.left[replayed + rig.Frame(0.05)], 0.5, 1e-3);
}

TEST(AudioSource, NewClipOnALoopingSourceSoundsAtOnce) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetLoop(id, true);
    rig.engine.SetClip(id, MakeClip(ConstantData(0.25, 0.3), "loop1"));
    rig.engine.Play(id);
    rig.Render(0.1);
    // With looping on, the swap needs no second Play, and the source counts as playing throughout.
    // The 0.5 measured below also rules out both loops sounding together, which would give 0.75.
    rig.engine.SetClip(id, MakeClip(ConstantData(0.5, 0.3), "loop2"));
    EXPECT_TRUE(rig.engine.IsPlaying(id));
    const size_t switched = rig.Render(0.1);
    EXPECT_NEAR(rig.left[switched + rig.Frame(0.05)], 0.5, 1e-3);
    EXPECT_TRUE(rig.engine.IsPlaying(id));
}

TEST(AudioSource, WithoutADeviceNothingPlaysAndNothingPilesUp) {
    AudioEngineConfig config;
    config.commandCapacity = 64;
    // No rig here: nothing renders, so nothing takes commands off the queue. The loop below makes
    // 2000 calls against a capacity of 64, and the last volume must still read back.
    AudioEngine engine(config);
    SourceId id = engine.CreateSource();
    engine.SetClip(id, MakeClip(ConstantData(0.5, 10.0)));
    for (int i = 0; i < 1000; ++i) {
        engine.SetVolume(id, 0.5f);
        engine.Play(id);
    }
    EXPECT_TRUE(engine.IsPlaying(id));
    // The clip is 10 s long and no audio has run, so it is this call that ends the note, not the
    // clip running out.
    engine.CollectGarbage();
    EXPECT_FALSE(engine.IsPlaying(id)) << "a silent engine ends its notes each frame";
    EXPECT_EQ(engine.Volume(id), 0.5f);
}

TEST(AudioSource, AClipWithASustainLoopSoundsWhileAudibleAndEndsOnceFaded) {
    OfflineRig rig;
    // 0.5 s of a 480 Hz tone (whole periods) with a loop over its middle.
    auto data = SineData(480.0, 0.5, 48000, 1, 0.4);
    // The loop runs from 0.1 s to 0.4 s. One period is 100 frames, so both points fall on whole
    // periods (48 and 192) and the wave joins up at the seam. SetLoop is not used: the loop
    // belongs to the clip data.
    data->loopStart = 4800;
    data->loopEnd = 19200;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(data));
    rig.engine.Play(id);
    rig.Render(3.0);
    EXPECT_TRUE(rig.engine.IsPlaying(id)) << "six times the clip's length";
    EXPECT_NEAR(Rms(rig.left, rig.Frame(2.5), rig.Frame(3.0)), 0.4 / std::sqrt(2.0), 0.01);
    EXPECT_LT(MaxStep(rig.left), 2 * M_PI * 480 / 48000 * 0.4 * 1.05) << "no click at the seam";
    rig.engine.SetVolume(id, 0.0f);  // a release fade that reached silence
    // Long enough wherever the voice is in the loop: from the loop start to the clip's end is 0.4
    // s at most.
    rig.Render(0.6);
    EXPECT_FALSE(rig.engine.IsPlaying(id)) << "once silent it leaves the loop and runs out";
}

}  // namespace
}  // namespace clavis::audio::test

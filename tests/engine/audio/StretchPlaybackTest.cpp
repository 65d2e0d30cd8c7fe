/*
 * Checks that a clip played through a time-stretching mixer group changes speed without changing
 * pitch, starts promptly, ends when it should and survives tempo changes and rerouting. StretchRig
 * routes a source into that group; each test sets a tempo, plays a generated clip, renders offline
 * and measures the left channel. Rendered audio piles up in one buffer, so positions in it count
 * from the rig's first frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AudioTestSupport.h"
#include "engine/audio/MixGroup.h"
#include "engine/audio/StretchPlayback.h"

namespace clavis::audio::test {
namespace {

// A source in the accompaniment mixer's Loops group, which stretches time: "DrumBPM"
// over the reference 100 is the tempo factor.
struct StretchRig {
    StretchRig() {
        mixer = rig.LoadAssetMixer("AccompanimentMixer.json");
        id = rig.engine.CreateSource();
        rig.engine.SetOutput(id, mixer, "Loops");
    }
    void Play(std::shared_ptr<ClipData> data, bool loop = true) {
        rig.engine.SetLoop(id, loop);
        rig.engine.SetClip(id, MakeClip(std::move(data)));
        rig.engine.Play(id);
    }
    // Half-open range in frames, not seconds. Both ends must already be rendered, as nothing here
    // checks the bounds.
    std::vector<float> Slice(size_t from, size_t to) const { return {rig.left.begin() + from, rig.left.begin() + to}; }

    OfflineRig rig;
    Mixer* mixer = nullptr;
    SourceId id;
};

TEST(StretchPlayback, TempoChangesTheSpacingOfBeatsAndNotThePitch) {
    struct Case { float bpm; };
    for (const Case c : {Case{125}, Case{75}, Case{100}, Case{180}, Case{60}}) {
        const double factor = c.bpm / 100.0;
        {
            StretchRig s;
            s.mixer->SetFloat("DrumBPM", c.bpm);
            s.Play(ClickTrack(0.5, 4.0));
            s.rig.Render(6.0);
            auto onsets = Onsets(s.rig.left);
            // The slowest case sets this floor: at 60 BPM beats are 0.833 s apart, so 6 s holds
            // eight.
            ASSERT_GE(onsets.size(), 8u) << c.bpm;
            // Mean gap, first to last onset, so a constant detection delay cancels out. At 125 BPM
            // it should be 0.4 s, give or take 0.008.
            const double spacing = (onsets.back() - onsets.front()) / double(onsets.size() - 1);
            EXPECT_NEAR(spacing, 0.5 / factor, 0.5 / factor * 0.02) << c.bpm << " BPM";
        }
        {
            StretchRig s;
            s.mixer->SetFloat("DrumBPM", c.bpm);
            s.Play(SineData(440.0, 1.0));
            s.rig.Render(2.0);
            // Plain resampling at 125 BPM would raise the tone to 550 Hz, far outside this 2.2 Hz
            // margin.
            EXPECT_NEAR(PeakFrequency(s.Slice(s.rig.Frame(0.5), s.rig.Frame(1.8)), 48000), 440.0, 440.0 * 0.005) << c.bpm << " BPM";
        }
    }
}

TEST(StretchPlayback, ALoopStartsAtOnceAndItsLatencyIsSmall) {
    StretchRig s;
    // Asked before a clip is set: the routing alone gives the source its latency.
    const int latency = s.rig.engine.PlaybackLatencyFrames(s.id);
    EXPECT_GT(latency, 0);
    EXPECT_LT(latency, 48000 / 10) << "under 100 ms";
    s.mixer->SetFloat("DrumBPM", 125);
    s.Play(ClickTrack(0.5, 2.0));
    s.rig.Render(0.5);
    auto onsets = Onsets(s.rig.left);
    ASSERT_FALSE(onsets.empty());
    EXPECT_LE(onsets.front() * 48000, latency) << "the first beat comes within the stretch's latency";
}

TEST(StretchPlayback, AClipThatDoesNotRepeatEndsAndReportsIt) {
    StretchRig s;
    s.mixer->SetFloat("DrumBPM", 80);  // 0.8: 1 s of clip lasts 1.25 s
    s.Play(ClickTrack(0.25, 1.0), false);
    s.rig.Render(1.0);
    EXPECT_TRUE(s.rig.engine.IsPlaying(s.id));
    // Now 1.6 s in, 0.35 s past the stretched end.
    s.rig.Render(0.6);
    EXPECT_FALSE(s.rig.engine.IsPlaying(s.id));
    EXPECT_EQ(Onsets(s.rig.left).size(), 4u) << "every beat, none twice";
}

TEST(StretchPlayback, ATempoChangeWhilePlayingMakesNoClick) {
    StretchRig s;
    // 220 Hz for 1 s is a whole number of cycles, so the loop's seam adds no step of its own.
    s.Play(SineData(220.0, 1.0, 48000, 2, 0.5));
    s.rig.Render(0.5);
    const size_t change = s.rig.left.size();
    s.mixer->SetFloat("DrumBPM", 150);
    s.rig.Render(0.5);
    s.mixer->SetFloat("DrumBPM", 70);
    s.rig.Render(0.5);
    const double own = MaxStep(s.Slice(s.rig.Frame(0.1), s.rig.Frame(0.45)));
    EXPECT_LE(MaxStep(s.Slice(change - 2000, s.rig.left.size())), own * 1.5) << "no step larger than the signal's own";
    // Skips 0.1 s after the first change and ends before the second, 24000 frames after it.
    EXPECT_NEAR(Rms(s.Slice(change + 4800, change + 20000)), Rms(s.Slice(4800, 20000)), 0.05);
}

TEST(StretchPlayback, ASourceRoutedAwayGivesBackItsStretchOnceTheAudioThreadLetGo) {
    OfflineRig rig;
    Mixer* mixer = rig.LoadAssetMixer("AccompanimentMixer.json");
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetOutput(id, mixer, "Loops");
    EXPECT_GT(rig.engine.PlaybackLatencyFrames(id), 0);
    rig.engine.SetClip(id, MakeClip(SineData(440, 1.0)));
    rig.engine.Play(id);
    rig.Render(0.1);
    rig.engine.SetOutput(id, nullptr);
    EXPECT_EQ(rig.engine.PlaybackLatencyFrames(id), 0);
    // The audio thread has to render once more before the collection below can free the stretch.
    rig.Render(0.1);
    rig.engine.CollectGarbage();
    EXPECT_EQ(rig.engine.PendingGarbage(), 0u);
    rig.engine.Play(id);
    // Render returns the frame it began at, so only sound made after the reroute is measured.
    const size_t from = rig.Render(0.2);
    EXPECT_GT(Rms(std::vector<float>(rig.left.begin() + from, rig.left.end())), 0.1) << "plays on through the resampling voices";
}

}  // namespace
}  // namespace clavis::audio::test

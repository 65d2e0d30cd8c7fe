// A source's place in its clip, told by the audio thread after every block: what
// a part kept in time with a running loop plans against.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AudioTestSupport.h"
#include "engine/audio/Mixer.h"

namespace clavis::audio::test {
namespace {

// A 2 s loop with a hit on every half second of the clip, played through the
// resampling voices or the accompaniment's time stretch at a tempo. Where each hit
// is heard, the position told for that output frame is on a half second of the clip.
TEST(SourcePosition, TheToldPlaceIsWhereTheLoopIsHeard) {
    // The stretch takes each piece of its output from up to its seek window (15 ms)
    // and overlap (8 ms) away from the place the tempo gives: a hit is heard that far
    // from where it would fall, and no further.
    constexpr double kStretchWobble = 0.023 * 48000;
    struct Case {
        const char* what;
        int clipRate;
        float bpm;  // 0: straight to the master output, no stretch
        float changeTo;  // a tempo the stretch takes 2 s in (0: none)
        double tolerance;  // clip frames: the hit detector is a frame or two late
    };
    const Case cases[] = {
        {"a voice", 48000, 0, 0, 4},
        {"a voice over a clip at half the rate", 24000, 0, 0, 4},
        {"the stretch, faster", 48000, 125, 0, kStretchWobble},
        {"the stretch, slower", 48000, 75, 0, kStretchWobble},
        {"the stretch, its tempo changed while it plays", 48000, 100, 150, kStretchWobble},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OfflineRig rig;
        SourceId id = rig.engine.CreateSource();
        Mixer* mixer = nullptr;
        if (c.bpm > 0) {
            mixer = rig.LoadAssetMixer("AccompanimentMixer.json");
            ASSERT_NE(mixer, nullptr);
            rig.engine.SetOutput(id, mixer, "Loops");
            mixer->SetFloat("DrumBPM", c.bpm);
        }
        rig.engine.SetLoop(id, true);
        rig.engine.SetClip(id, MakeClip(ClickTrack(0.5, 2.0, c.clipRate)));
        EXPECT_FALSE(rig.engine.Position(id).playing);
        rig.RenderFrames(300);  // the loop starts at a frame of no round number
        rig.engine.Play(id);
        // Read as the main thread would, once a frame of 800 output frames.
        std::vector<SourcePosition> told;
        for (int frame = 0; frame < 7 * 60; ++frame) {
            if (frame == 2 * 60 && c.changeTo > 0) mixer->SetFloat("DrumBPM", c.changeTo);
            rig.RenderFrames(800);
            told.push_back(rig.engine.Position(id));
            ASSERT_TRUE(told.back().playing);
            ASSERT_EQ(told.back().streamFrame, rig.engine.RenderedFrames());
        }
        const double speed = c.clipRate / 48000.0 * (c.changeTo > 0 ? c.changeTo / 100.0 : c.bpm > 0 ? c.bpm / 100.0 : 1.0);
        EXPECT_NEAR(told.back().speed, speed, 1e-9);
        // The clip frames at an output frame, from the reports either side of it.
        auto clipFrameAt = [&](double outputFrame) {
            for (size_t i = 1; i < told.size(); ++i)
                if (told[i].streamFrame >= outputFrame) {
                    const SourcePosition& a = told[i - 1];
                    return a.clipFrames + (outputFrame - double(a.streamFrame)) * a.speed;
                }
            return -1.0;
        };
        const double hit = 0.5 * c.clipRate;  // clip frames between hits
        std::vector<float> heard(rig.left.begin() + 300, rig.left.end());
        auto onsets = Onsets(heard);
        ASSERT_GE(onsets.size(), 10u);
        int checked = 0;
        for (double onset : onsets) {
            const double at = clipFrameAt(300 + onset * 48000);
            if (at < 0) continue;
            const double off = at - hit * std::round(at / hit);
            EXPECT_NEAR(off, 0.0, c.tolerance) << "hit heard at " << onset << " s, told " << at / c.clipRate << " s into the clip";
            ++checked;
        }
        EXPECT_GE(checked, 10);
    }
}

TEST(SourcePosition, AStopAndARestartAreTold) {
    OfflineRig rig;
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetLoop(id, true);
    rig.engine.SetClip(id, MakeClip(ClickTrack(0.5, 1.0)));
    rig.engine.Play(id);
    rig.RenderFrames(48000 + 1000);
    EXPECT_NEAR(rig.engine.Position(id).clipFrames, 49000, 1) << "counted on over the repeat";
    rig.engine.Play(id);
    rig.RenderFrames(500);
    EXPECT_NEAR(rig.engine.Position(id).clipFrames, 500, 1) << "from the new note's start";
    rig.engine.Stop(id);
    rig.RenderFrames(500);
    EXPECT_FALSE(rig.engine.Position(id).playing);
    rig.engine.DestroySource(id);
    EXPECT_FALSE(rig.engine.Position(id).playing) << "a source gone tells nothing";
}

}  // namespace
}  // namespace clavis::audio::test

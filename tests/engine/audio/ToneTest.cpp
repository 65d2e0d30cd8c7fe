// A source's tone: the notes it starts go through a low-pass (two one-pole stages,
// 12 dB per octave) at the cutoff it was given, and a sounding note keeps its own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The RMS level of a sine at `hz` played through a cutoff of `toneHz` (0: none), from
// 0.1 s to 0.3 s after its start.
double Level(double hz, float toneHz) {
    OfflineRig rig(256, Unlimited());
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, MakeClip(SineData(hz, 0.5)));
    rig.engine.SetTone(id, toneHz);
    rig.engine.Play(id);
    const size_t start = rig.Render(0.4);
    return Rms(rig.left, start + rig.Frame(0.1), start + rig.Frame(0.3));
}

TEST(Tone, ANotesPartialsAboveTheCutoffFallTwelveDecibelsAnOctave) {
    struct Row {
        double hz;
        float toneHz;
        double lowDb, highDb;  // the level relative to the unfiltered sine
    };
    const Row rows[] = {
        {1000, 24000, 0.0, 0.0},     // at or above half the rate: no filter at all
        {100, 2000, -0.1, 0.0},      // far below the cutoff: passes
        {1000, 1000, -6.5, -5.5},    // at the cutoff: -3 dB a stage
        {4000, 1000, -25.5, -22.5},  // two octaves above
        {8000, 1000, -37.0, -33.0},  // three
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.hz << " Hz through " << row.toneHz << " Hz");
        const double db = Decibels(Level(row.hz, row.toneHz) / Level(row.hz, 0.0f));
        EXPECT_GE(db, row.lowDb - 0.01);
        EXPECT_LE(db, row.highDb + 0.01);
    }
}

// The tone is the next note's: one given while a note sounds leaves that note as
// it started, bit for bit, and the next Play takes it; a tone of 0 is no filter.
TEST(Tone, ASoundingNoteKeepsItsToneUntilTheNextPlay) {
    auto render = [](bool changeMidNote) {
        OfflineRig rig(256, Unlimited());
        SourceId id = rig.engine.CreateSource();
        rig.engine.SetClip(id, MakeClip(SineData(4000, 1.0)));
        rig.engine.Play(id);
        rig.Render(0.1);
        if (changeMidNote) rig.engine.SetTone(id, 1000.0f);
        const size_t during = rig.Render(0.1);
        rig.engine.Play(id);
        const size_t next = rig.Render(0.2);
        std::vector<float> out(rig.left.begin() + static_cast<long>(during), rig.left.end());
        return std::pair{out, Rms(rig.left, next + rig.Frame(0.05), next + rig.Frame(0.15))};
    };
    const auto [plain, plainNext] = render(false);
    const auto [changed, changedNext] = render(true);
    const size_t noteLength = static_cast<size_t>(0.1 * 48000);
    for (size_t i = 0; i < noteLength; ++i) ASSERT_EQ(changed[i], plain[i]) << "frame " << i;
    EXPECT_LT(Decibels(changedNext / plainNext), -20.0) << "the next note is filtered";
}

}  // namespace
}  // namespace clavis::audio::test

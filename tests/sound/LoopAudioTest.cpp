#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/bank/SoundFontLocator.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "tests/support/WavFile.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

constexpr int kRate = 48000;
constexpr double kNativeBpm = 100.0;
const std::string kLoops = "/DrumManager";
const std::string kTempo = "/Canvas/Panels/Sound/Body/Content/Levels/Tempo";

bool HaveFluidFont() { return audio::SoundFontLocator().Find("fluid").Ok(); }

std::vector<float> Channel(const audio::ClipData& data, int channel) {
    std::vector<float> out(data.Frames());
    for (size_t i = 0; i < out.size(); ++i) out[i] = data.samples[i * data.channels + channel] / 32768.0f;
    return out;
}

double Db(double rms) { return 20.0 * std::log10(rms); }

// The 24 loops as the clip library renders them (no bank: only the clip sets).
TEST(LoopAudio, EveryLoopIsAudibleLevelledLoopExactAndSeamless) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!HaveFluidFont()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
    audio::ClipFileOptions files;
    files.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
    audio::ClipLibrary library(nullptr, true, files);
    ASSERT_EQ(library.ClipSetClips().size(), 24u);
    std::vector<double> levels;
    for (const auto& clip : library.ClipSetClips()) {
        library.BeforePlay(*clip);
        ASSERT_TRUE(clip->IsReady()) << clip->Name();
        const audio::ClipData& data = *clip->Data();
        const int beats = clip->Name() == "Loops/Drum7" || clip->Name() == "Loops/Chord6" ? 12 : 16;  // the waltzes: 4 bars of 3
        EXPECT_EQ(data.Frames(), size_t(std::llround(beats * 60.0 / kNativeBpm * kRate))) << clip->Name() << ": loop-exact";
        for (int channel = 0; channel < 2; ++channel) {
            std::vector<float> x = Channel(data, channel);
            const double rms = AudioAnalysis::Rms(x, 0, x.size());
            EXPECT_GT(Db(rms), -40.0) << clip->Name() << " is audible";
            // Played round and round: the step from the last frame to the first is no
            // larger than the loop's own largest.
            const float seam = std::fabs(x.front() - x.back());
            EXPECT_LE(seam, AudioAnalysis::LargestStep(x, 0, x.size())) << clip->Name() << " channel " << channel;
            if (channel == 0) levels.push_back(Db(rms));
        }
        // A quarter of the loop at its end is not silence: the tail did not leave a gap.
        std::vector<float> left = Channel(data, 0);
        EXPECT_GT(AudioAnalysis::Rms(left, left.size() * 3 / 4, left.size()), 0.002) << clip->Name();
    }
    const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LE(*loudest - *quietest, 3.0) << "levels from " << *quietest << " to " << *loudest << " dB RMS";
}

// The onset times (s) of the strong hits: rises above a fraction of the peak after
// at least `gap` seconds below it.
std::vector<double> Onsets(const std::vector<float>& x, double fraction = 0.35, double gap = 0.12) {
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    std::vector<double> onsets;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) < fraction * peak) continue;
        if (!any || i - lastLoud >= size_t(gap * kRate)) onsets.push_back(double(i) / kRate);
        any = true;
        lastLoud = i;
    }
    return onsets;
}

double MeanSpacing(const std::vector<double>& onsets) { return (onsets.back() - onsets.front()) / double(onsets.size() - 1); }

// Through the real program: the loop player starts a loop, the tempo slider changes
// its speed; the master output is recorded.
struct TempoRuns : ::testing::Test {
    static void SetUpTestSuite() {
        if (!HaveFluidFont()) return;
        dir = std::make_unique<TempDir>();
        std::string script = "frame\n";
        auto take = [&](const std::string& name, const std::string& loop, int bpm, double seconds, const std::string& during = "") {
            script += "slider " + kTempo + " " + std::to_string(bpm) + "\n";
            script += "record start " + (*dir / (name + ".wav")).string() + "\n";
            script += "call " + kLoops + " DrumManagerScript." + loop + "Active\n";
            script += during;
            script += "wait " + std::to_string(seconds) + "\nrecord stop\ncall " + kLoops + " DrumManagerScript.PlayOrStopDrums\nwait 0.1\n";
        };
        take("rock100", "Drum1", 100, 9.6);
        take("rock125", "Drum1", 125, 7.68);
        take("hymn100", "Chord12", 100, 2.4);
        take("hymn125", "Chord12", 125, 1.92);
        take("hymn75", "Chord12", 75, 3.2);
        take("change", "Chord8", 100, 1.5, "wait 1\nslider " + kTempo + " 160\nwait 1\nslider " + kTempo + " 70\n");
        run = RunScript(script + "quit\n", *dir);
    }
    static void TearDownTestSuite() { dir.reset(); }
    void SetUp() override {
        CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
        if (!HaveFluidFont()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    static std::vector<float> Take(const std::string& name) { return ReadWavLeft((*dir / (name + ".wav")).string()); }

    static inline std::unique_ptr<TempDir> dir;
    static inline RunResult run;
};

TEST_F(TempoRuns, AtTempoOneAndAQuarterTheDrumHitsComeFourFifthsAsFarApart) {
    auto at100 = Onsets(Take("rock100"));
    auto at125 = Onsets(Take("rock125"));
    ASSERT_GE(at100.size(), 8u);
    ASSERT_EQ(at125.size(), at100.size()) << "the same hits at both tempos";
    EXPECT_NEAR(MeanSpacing(at125) / MeanSpacing(at100), 0.8, 0.8 * 0.02);
}

TEST_F(TempoRuns, AChordLoopKeepsItsPitchAtAnyTempo) {
    // The loop's first bar (a C major chord), less its attack and its change: the
    // strongest component at x1, and where that component lies at other tempos.
    auto window = [](const std::vector<float>& x, double barSeconds) {
        return std::pair{size_t(0.25 * barSeconds * kRate), std::min(size_t(0.9 * barSeconds * kRate), x.size())};
    };
    const auto x1 = Take("hymn100");
    const auto [from, to] = window(x1, 2.4);
    const double pitch = AudioAnalysis::PeakHz(x1, kRate, 100, 1200, from, to);
    for (const auto& [take, factor] : {std::pair{"hymn125", 1.25}, std::pair{"hymn75", 0.75}}) {
        const auto x = Take(take);
        const auto [begin, end] = window(x, 2.4 / factor);
        EXPECT_NEAR(AudioAnalysis::PeakHz(x, kRate, pitch * 0.95, pitch * 1.05, begin, end), pitch, pitch * 0.005) << take;
    }
}

TEST_F(TempoRuns, ATempoChangeWhilePlayingMakesNoClick) {
    auto x = Take("change");
    ASSERT_GT(x.size(), size_t(2.9 * kRate));
    const size_t quarter = kRate / 4;
    // The signal's own largest step, away from the changes (at 1 s and 2 s).
    float own = 0;
    for (auto [from, to] : {std::pair{size_t(0), kRate - quarter}, std::pair{kRate + quarter, 2 * kRate - quarter},
                            std::pair{2 * kRate + quarter, x.size()}})
        own = std::max(own, AudioAnalysis::LargestStep(x, from, to));
    for (size_t change : {size_t(kRate), size_t(2 * kRate)})
        EXPECT_LE(AudioAnalysis::LargestStep(x, change - quarter, change + quarter), own) << "change at " << change / kRate << " s";
}

}  // namespace
}  // namespace clavis::test

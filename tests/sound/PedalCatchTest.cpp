// The sustain pedal catches a released note that still sounds, as on a piano: the
// release fade stops where it is and goes on when the pedal comes up.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "settings/SettingKeys.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/Environment.h"
#include "tests/support/ListeningPiano.h"

namespace clavis::test {
namespace {

// One key on Piano1's C4, listened to.
struct PedalKey : ListeningPiano {
    PedalKey() {
        LoadAndListen(nlohmann::json::array({KeyObject("K", "", nlohmann::json::object(), {{"clip", "Piano1/60"}, {"output", "InstrumentMixer"}})}));
        Store(SettingKeys::kSustainMode, 1);  // the slowest fixed fade: 16, 8, 4
    }
    KeyScript& K() { return Key("/K"); }
};

// The level, in 50 ms windows from the press, of a note released at 0.3 s and
// caught by the pedal at 0.5 s until 1.1 s, over the same note held throughout:
// the ratio divides out the sample's own decay and leaves what the key did.
TEST(PedalCatch, ThePedalCatchesAFadingNoteAndLetsItGoOnFadingWhenItComesUp) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    constexpr double kWindow = 0.05;
    constexpr int kWindows = 30;
    std::vector<double> held(kWindows), caught(kWindows);
    for (bool catching : {false, true}) {
        PedalKey key;
        const size_t start = key.Now();
        key.K().SoundPlay();
        if (catching) {
            key.Run(0.3);
            key.K().SoundStop();
            key.Run(0.2);
            key.K().SustainPedal(true);
            EXPECT_EQ(key.Face("/K"), key.K().PedalColor()) << "a caught note shows on its key";
            key.Run(0.6);
            key.K().SustainPedal(false);
            EXPECT_EQ(key.Face("/K"), ToColor(kDefault));
            key.Run(0.45);
        } else {
            key.Run(1.55);
        }
        auto& levels = catching ? caught : held;
        for (int w = 0; w < kWindows; ++w)
            levels[w] = AudioAnalysis::Rms(key.left, start + ListeningPiano::At(w * kWindow), start + ListeningPiano::At((w + 1) * kWindow));
    }
    std::vector<double> ratio(kWindows);
    for (int w = 0; w < kWindows; ++w) {
        ratio[w] = held[w] > 0 ? caught[w] / held[w] : 0.0;
        std::printf("%4.2f s  %.3f\n", w * kWindow, ratio[w]);
    }
    auto at = [&](double seconds) { return ratio[static_cast<int>(seconds / kWindow + 0.5)]; };
    EXPECT_NEAR(at(0.2), 1.0, 0.02) << "held";
    EXPECT_LT(at(0.45), 0.85) << "fading since the release";
    EXPECT_GT(at(0.45), 0.5);
    // Caught (0.55 s on, past the window the pedal came down in): level for 0.5 s.
    for (double t = 0.55; t < 1.05; t += kWindow) EXPECT_NEAR(at(t), at(0.55), 0.02) << t;
    EXPECT_LT(at(0.55), at(0.35)) << "caught where the fade had brought it, not back at full level";
    EXPECT_LT(at(1.4), at(0.55) - 0.1) << "fading again once the pedal came up";
}

}  // namespace
}  // namespace clavis::test

// Held keys: instruments that sustain keep sounding, steadily and without a click
// at the loop seam, for as long as the key is down; decaying ones decay as rendered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/bank/InstrumentBank.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/Environment.h"
#include "tests/support/ListeningPiano.h"

namespace clavis::test {
namespace {

// One key, K, sounding `note` of `instrument`.
struct OneKey : ListeningPiano {
    explicit OneKey(const std::string& instrument, int note = 60) {
        LoadAndListen(nlohmann::json::array(
            {KeyObject("K", "", nlohmann::json::object(), {{"clip", instrument + "/" + std::to_string(note)}, {"output", "InstrumentMixer"}})}));
    }
};

TEST(HeldNotes, ASustainingInstrumentHeldForThirtySecondsSoundsSteadilyWithoutAClick) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    // Organ, strings, flute, choir; the rendered samples hold for 3 to 6 s.
    for (const char* instrument : {"Other12", "Other11", "Flute2", "Other10"}) {
        SCOPED_TRACE(instrument);
        OneKey key(instrument);
        size_t start = key.left.size();
        key.Key("/K").SoundPlay();
        key.Run(30.5);
        auto rms = [&](double from, double to) { return AudioAnalysis::Rms(key.left, start + OneKey::At(from), start + OneKey::At(to)); };
        const double early = rms(1.5, 2.5);
        EXPECT_GT(rms(29.0, 30.0), 0.01) << "audible at 30 s";
        EXPECT_NEAR(rms(29.0, 30.0) / early, 1.0, 0.3) << "as loud at 30 s as at 2 s";
        for (double second = 3; second < 30; second += 1) EXPECT_NEAR(rms(second, second + 1) / early, 1.0, 0.35) << "at " << second << " s";
        // Seams come around every one to two and a half seconds from about 3 s on.
        const float own = AudioAnalysis::LargestStep(key.left, start + OneKey::At(0.7), start + OneKey::At(2.5));
        const float held = AudioAnalysis::LargestStep(key.left, start + OneKey::At(2.5), start + OneKey::At(30.0));
        EXPECT_LE(held, own * 1.1f) << "a step at a loop seam is larger than the sound's own";
        EXPECT_TRUE(key.Source("/K").IsPlaying());

        key.Key("/K").SoundStop();  // the release fade, then the voice runs out of its clip
        key.Run(8.0);
        EXPECT_LT(AudioAnalysis::Rms(key.left, key.left.size() - OneKey::At(1.0), key.left.size()), 1e-5);
        EXPECT_FALSE(key.Source("/K").IsPlaying()) << "a faded note leaves its loop and ends";
    }
}

TEST(HeldNotes, DecayingInstrumentsGetNoLoopAndTheSustainingOnesDo) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    PianoFixture fixture(true);
    audio::InstrumentBank* bank = fixture.engine->Bank();
    ASSERT_NE(bank, nullptr);
    struct Case { const char* instrument; bool loops; };
    const Case cases[] = {{"Piano1", false}, {"Piano10", false}, {"Bell3", false}, {"Other6", false},
                          {"Other12", true},  {"Other11", true},  {"Flute1", true},  {"Other8", true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(bank->WaitUntilReady(c.instrument, std::chrono::seconds(60)));
        int looped = 0;
        for (const auto& clip : bank->Clips(c.instrument)) looped += clip->Data()->HasSustainLoop() ? 1 : 0;
        if (c.loops)
            EXPECT_GE(looped, 30) << c.instrument << ": most of its 37 notes loop";
        else
            EXPECT_EQ(looped, 0) << c.instrument;
    }
}

}  // namespace
}  // namespace clavis::test

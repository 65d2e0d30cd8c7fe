// Chords on the app's instruments with every effect on and the pitch wheel at both
// ends never go above the master limiter's ceiling; a single note passes untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/MasterLimiter.h"
#include "engine/audio/Mixer.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/Environment.h"
#include "tests/support/ListeningPiano.h"

namespace clavis::test {
namespace {

// The keys sounding `instrument`, and the shell with its effect switches.
struct Instrumented : ListeningPiano {
    explicit Instrumented(const std::string& instrument) {
        nlohmann::json objects = Keys(instrument);
        objects.push_back(AppManager());
        LoadAndListen(objects);
    }
    void AllEffectsOn() {
        for (const char* on : {"InstrumentReverbOn", "InstrumentDelayOn", "InstrumentDelay2On", "InstrumentFlangeOn"})
            Call("/AppManager", "AppManagerScript", on);
    }
    void Press(const std::vector<int>& keys) {
        for (int k : keys) Key("/K" + std::to_string(k)).SoundPlay();
    }
    double Peak(size_t begin = 0) const {
        double peak = 0;
        for (size_t i = begin; i < left.size(); ++i) peak = std::max({peak, double(std::fabs(left[i])), double(std::fabs(right[i]))});
        return peak;
    }
};

std::vector<int> Keys(int count) {
    switch (count) {
        case 1: return {24};
        case 3: return {24, 28, 31};                  // C-E-G
        case 6: return {12, 16, 19, 24, 28, 31};      // two hands
        case 10: return {0, 4, 7, 12, 16, 19, 24, 28, 31, 36};
        default: {
            std::vector<int> all;
            for (int k = 0; k < 37; ++k) all.push_back(k);
            return all;
        }
    }
}

// A representative few: the loudest piano, an organ and strings that sustain,
// a bright bell and the orchestra hit (the full sweep is clavis_loudness_bench).
const char* const kInstruments[] = {"Piano1", "Piano5", "Bell4", "Other5", "Other11", "Other12"};

TEST(NoClipping, ChordsWithEveryEffectAndThePitchWheelAtBothEndsStayUnderTheCeiling) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    audio::MasterLimiter reference;
    reference.Prepare(48000);
    const double ceiling = reference.Ceiling();
    for (const char* instrument : kInstruments) {
        // One run per instrument: each chord is let go before the next, whose start
        // meets the tails of the last one (a harder case than silence).
        Instrumented piano(instrument);
        piano.AllEffectsOn();
        for (float pitch : {0.65f, 1.35f}) {
            piano.engine->Audio().FindMixer("InstrumentMixer")->SetFloat("PitchShifter", pitch);
            for (int count : {1, 3, 6, 10, 37}) {
                SCOPED_TRACE(testing::Message() << instrument << ", " << count << " keys, pitch " << pitch);
                const size_t begin = piano.left.size();
                piano.Press(Keys(count));
                piano.Run(1.0f);
                for (int k : Keys(count)) piano.Key("/K" + std::to_string(k)).SoundStop();
                piano.Run(0.2f);
                EXPECT_LE(piano.Peak(begin), ceiling);
                EXPECT_GT(piano.Peak(begin), 0.01) << "it sounds";
                if (count >= 10) {
                    EXPECT_LE(AudioAnalysis::TruePeak(piano.left, begin), ceiling * std::pow(10.0, 0.2 / 20));
                }
            }
        }
    }
}

TEST(NoClipping, ASingleNoteAtUnityGoesThroughTheLimiterUntouched) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    for (const char* instrument : kInstruments) {
        SCOPED_TRACE(instrument);
        Instrumented piano(instrument);
        piano.engine->Audio().TakeLimiterLowestGain();
        piano.Press({24});
        piano.Run(1.0f);
        EXPECT_GT(piano.Peak(), 0.05);
        EXPECT_EQ(piano.engine->Audio().TakeLimiterLowestGain(), 1.0f) << "the limiter changed a single note";
    }
}

}  // namespace
}  // namespace clavis::test

/*
 * Plays piano keys in a rendered scene and measures the recorded left channel: pitch by its
 * spectral peak, loudness by RMS, and clicks by the largest step between samples. A test notes the
 * current sample position just before the event of interest, runs the scene on, and places its
 * measuring windows relative to that position. Tests that compare settings build a fresh piano for
 * each one, so no tail or mixer value carries over.
 */
#include <gtest/gtest.h>

#include "settings/SettingKeys.h"
#include "engine/audio/Mixer.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/Environment.h"
#include "tests/support/ListeningPiano.h"

namespace clavis::test {
namespace {

constexpr int kRate = ListeningPiano::kRate;
constexpr float kFrame = ListeningPiano::kFrame;

// The keys of the piano, sounding Piano 1 through the instrument mixer, and the shell.
struct SoundingPiano : ListeningPiano {
    // The shell object joins the keys before the single load, because the effect tests call its
    // script by path.
    SoundingPiano() {
        nlohmann::json objects = Keys("Piano1");
        objects.push_back(AppManager());
        LoadAndListen(objects);
    }
    // Writes straight to the mixer without going through the shell's script. The mixer must exist,
    // since the result of the lookup is dereferenced.
    void Mixer(const char* parameter, float value) { engine->Audio().FindMixer("InstrumentMixer")->SetFloat(parameter, value); }
    KeyScript& Key24() { return Key("/K24"); }
};

TEST(KeyAudio, KeyTwentyFourSoundsC4AndThePitchParameterScalesIt) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    for (float pitch : {1.0f, 1.35f, 0.65f}) {
        SoundingPiano piano;
        piano.Mixer("PitchShifter", pitch);
        size_t start = piano.Now();
        piano.Key24().SoundPlay();
        piano.Run(0.8f);
        // 261.63 Hz is C4. At pitch 1.35 the target is 353.2 Hz and the search runs from 282.6 to
        // 441.5 Hz, which leaves out both the unshifted note and the octave above; at 0.65 the
        // unshifted note lies above the band.
        double expected = 261.63 * pitch;
        double peak = AudioAnalysis::PeakHz(piano.left, kRate, expected * 0.8, expected * 1.25, start + SoundingPiano::At(0.1),
                                            start + SoundingPiano::At(0.7));
        EXPECT_NEAR(peak, expected, expected * 0.01) << "pitch " << pitch;
    }
}

TEST(KeyAudio, TheReleaseFadeReachesSilenceWhenItsModePredictsWithoutClicks) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    SoundingPiano piano;
    piano.Key24().SoundPlay();
    piano.Run(0.5f);
    size_t release = piano.Now();
    // The reference is the last 0.3 s of the held note, which starts 0.2 s after the key press and
    // so leaves out the attack.
    float heldStep = AudioAnalysis::LargestStep(piano.left, release - SoundingPiano::At(0.3), release);
    piano.Key24().SoundStop();
    piano.Run(0.7f);
    // Mode 0 at 60 frames a second: ten steps, one every second frame: 0.3 s.
    EXPECT_GT(AudioAnalysis::Rms(piano.left, release + SoundingPiano::At(0.05), release + SoundingPiano::At(0.1)), 1e-3);
    // Starts 0.03 s after the predicted end of the fade. The check before it, at 0.05 to 0.1 s,
    // makes sure that the note faded and was not simply cut.
    EXPECT_LT(AudioAnalysis::Rms(piano.left, release + SoundingPiano::At(0.33), release + SoundingPiano::At(0.6)), 1e-5);
    float fadeStep = AudioAnalysis::LargestStep(piano.left, release, release + SoundingPiano::At(0.35));
    EXPECT_LE(fadeStep, heldStep * 1.2f) << "a volume step made a jump larger than the sound's own";
}

TEST(KeyAudio, ReverbOnGivesAClearlyLongerTail) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    double tails[2];
    for (int on = 0; on < 2; ++on) {
        SoundingPiano piano;
        piano.Call("/AppManager", "AppManagerScript", on ? "InstrumentReverbOn" : "InstrumentReverbOff");
        piano.Key24().SoundPlay();
        piano.Run(0.3f);
        size_t release = piano.Now();
        piano.Key24().SoundStop();
        piano.Run(1.5f);
        // The window opens 0.5 s after the release, when the 0.3 s fade is over, so what it holds
        // is the effect's tail and not the note.
        tails[on] = AudioAnalysis::Rms(piano.left, release + SoundingPiano::At(0.5), release + SoundingPiano::At(1.2));
    }
    EXPECT_LT(tails[0], 1e-5);
    EXPECT_GT(tails[1], 1e-3);
    EXPECT_GT(tails[1], tails[0] * 100);
}

TEST(KeyAudio, TheDelayEchoesAtItsConfiguredTime) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    double echoes[2];
    size_t echoOnset = 0;
    for (int on = 0; on < 2; ++on) {
        SoundingPiano piano;
        piano.Call("/AppManager", "AppManagerScript", on ? "InstrumentDelayOn" : "InstrumentDelayOff");
        size_t start = piano.Now();
        piano.Key24().SoundPlay();
        piano.Frame(kFrame);
        piano.Frame(kFrame);
        piano.Frame(kFrame);
        // Setting the volume cuts the note at once; SoundStop would add a fade that smears the
        // burst and its echo.
        piano.Source("/K24").SetVolume(0.0f);  // a 50 ms burst
        piano.Run(0.8f);
        // An echo of a 50 ms burst delayed by 350 ms fills about 0.35 to 0.40 s, and this window
        // lies inside it.
        echoes[on] = AudioAnalysis::Rms(piano.left, start + SoundingPiano::At(0.36), start + SoundingPiano::At(0.40));
        // The search starts at 0.15 s, well past the burst itself, so the first loud sample is the
        // echo. If none is found the onset stays 0 and the timing check fails.
        if (on)
            for (size_t i = start + SoundingPiano::At(0.15); i < piano.left.size(); ++i)
                if (std::fabs(piano.left[i]) > 0.01f) { echoOnset = i - start; break; }
    }
    EXPECT_LT(echoes[0], 1e-5);
    EXPECT_GT(echoes[1], 1e-3);
    EXPECT_NEAR(double(echoOnset) / kRate, 0.350, 0.015);  // the mixer file's 350 ms
}

TEST(KeyAudio, OfflineRendersAreTheSameBitForBit) {
    std::vector<float> runs[2];
    // Two separate pianos do the same things, with two effects, overlapping notes and a release,
    // so state or timing that leaks into the sound would show.
    for (auto& run : runs) {
        SoundingPiano piano;
        piano.Call("/AppManager", "AppManagerScript", "InstrumentReverbOn");
        piano.Call("/AppManager", "AppManagerScript", "InstrumentFlangeOn");
        piano.Key24().SoundPlay();
        piano.Key("/K28").SoundPlay();
        piano.Run(0.3f);
        piano.Key24().SoundStop();
        piano.Run(0.4f);
        run = piano.left;
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_TRUE(runs[0] == runs[1]);
}

}  // namespace
}  // namespace clavis::test

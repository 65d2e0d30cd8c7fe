/*
 * Checks how a piano key sounds, fades and changes colour, in a scene of two keys that is stepped
 * one frame at a time. Presses and releases are called on the key directly or come through the
 * engine's computer keyboard; the results are read from the source's volume, the image's colour
 * and the number of running fades. The stored settings are shared state, so a test stores the
 * sustain mode, pressed colour or scheme before the call that reads it. A frame lasts 0.016 s and
 * a fade step waits 0.02 s, so steps come on every second frame.
 */
#include <gtest/gtest.h>

#include "settings/SettingKeys.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

using namespace SettingKeys;

// "/Key" is the key under test and the only one to get the extra fields. "/Other", on X, is there
// to show that Z leaves it alone. A test that needs untouched settings builds a new fixture.
struct KeyFixture : PianoFixture {
    explicit KeyFixture(nlohmann::json extraKeyFields = nlohmann::json::object()) {
        Load({KeyObject("Key", "Z", extraKeyFields), KeyObject("Other", "X")});
        Frame();  // start-up: the key finds its source and image
    }
    KeyScript& key() { return Key("/Key"); }
    float Volume() { return Source("/Key").Volume(); }
    // Counts the key's running routines under the fade's name: 0 means no fade, and more than 1
    // would mean that fades pile up and the volume falls too fast.
    int Fades() { return engine->GetScene().RunningRoutineCount(key(), KeyScript::kFadeRoutine); }
};

TEST(KeyScript, FirstTwoFadeStepsInModeZeroGiveTheDocumentedVolumes) {
    KeyFixture f;
    f.key().SoundPlay();
    EXPECT_EQ(f.Volume(), 1.0f);
    f.key().SoundStop();  // first step runs inside the call, with the last frame's 0.016 s
    // A step takes 0.016 * 0.1 * multiplier off the volume. Mode 0 has 128 in the top band, so 1 -
    // 0.2048 = 0.7952; that is already below 0.8, so the next step uses 64 and gives 0.6928.
    EXPECT_FLOAT_EQ(f.Volume(), 0.7952f);
    // In these tests a release turns this flag off, and a new press or the end of the fade turns
    // it on again.
    EXPECT_FALSE(f.key().DownKeyActive());
    f.Frame();  // 0.016 s < 0.02 s: no step
    EXPECT_FLOAT_EQ(f.Volume(), 0.7952f);
    f.Frame();  // 0.032 s: next step, middle band
    EXPECT_FLOAT_EQ(f.Volume(), 0.6928f);
}

TEST(KeyScript, MultiplierBySustainModeAndVolumeBand) {
    KeyFixture f({{"SoundVolume1", 10}, {"SoundVolume2", 5}, {"SoundVolume3", 1}});
    struct Case { int mode; float top, middle, bottom; };
    // The three numbers apply above 0.8, above 0.2 up to 0.8, and from 0.2 down. Modes 0 to 4 have
    // fixed multipliers; 5, -1 and 100 have none, so they take the key's own SoundVolume fields,
    // set to 10, 5 and 1 above.
    const Case cases[] = {{0, 128, 64, 32}, {1, 16, 8, 4}, {2, 64, 32, 2}, {3, 64, 32, 8}, {4, 64, 64, 64},
                          {5, 10, 5, 1},    {-1, 10, 5, 1}, {100, 10, 5, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.key().FadeMultiplier(c.mode, 1.0f), c.top) << c.mode;
        EXPECT_EQ(f.key().FadeMultiplier(c.mode, 0.80001f), c.top) << c.mode;
        EXPECT_EQ(f.key().FadeMultiplier(c.mode, 0.8f), c.middle) << c.mode << ": 0.8 is in the middle band";
        EXPECT_EQ(f.key().FadeMultiplier(c.mode, 0.20001f), c.middle) << c.mode;
        EXPECT_EQ(f.key().FadeMultiplier(c.mode, 0.2f), c.bottom) << c.mode << ": 0.2 is in the bottom band";
        EXPECT_EQ(f.key().FadeMultiplier(c.mode, 0.001f), c.bottom) << c.mode;
    }
}

TEST(KeyScript, DefaultOwnMultipliersAre32_16_8) {
    KeyFixture f;
    EXPECT_EQ(f.key().FadeMultiplier(7, 1.0f), 32);
    EXPECT_EQ(f.key().FadeMultiplier(7, 0.5f), 16);
    EXPECT_EQ(f.key().FadeMultiplier(7, 0.1f), 8);
}

TEST(KeyScript, TheStoredSustainModeDrivesEveryStep) {
    for (int mode : {0, 1, 2, 3, 4, 9}) {
        KeyFixture f;
        f.Store(kSustainMode, mode);
        f.key().SoundPlay();
        f.key().SoundStop();
        // The multiplier is chosen by the volume before the step, here 1. Mode 2 gives 1 - 0.0016
        // * 64 = 0.8976, and mode 9 uses the key's own 32 for 0.9488.
        float expected = 1.0f + (0.016f * -0.1f) * f.key().FadeMultiplier(mode, 1.0f);
        EXPECT_FLOAT_EQ(f.Volume(), expected) << mode;
        // Mode 4 has 64 in every band, so the next step is 0.1024 whatever volume the first one
        // left.
        f.Store(kSustainMode, 4);  // changed mid-fade: the next step uses it
        float before = f.Volume();
        f.Frame();
        f.Frame();
        EXPECT_FLOAT_EQ(f.Volume(), before + (0.016f * -0.1f) * 64.0f) << mode;
    }
}

TEST(KeyScript, TheFadeEndsAtZeroAndKeepsPlaying) {
    KeyFixture f;
    f.key().SoundPlay();
    f.key().SoundStop();
    int frames = 0;
    // The cap turns a fade that never ends into a failed check instead of a test that hangs.
    while (f.Fades() > 0 && frames < 1000) { f.Frame(); ++frames; }
    // At most zero, not exactly zero: the last step goes from 0.0272 to about -0.024.
    EXPECT_LE(f.Volume(), 0.0f);
    EXPECT_TRUE(f.key().DownKeyActive());  // Resting again
    // Mode 0 from 1: one top-band step of 0.2048, six middle-band steps of 0.1024 and
    // four bottom-band steps of 0.0512, one every second frame, the end seen two frames later.
    EXPECT_EQ(frames, 22);
}

TEST(KeyScript, AKeyRunsOneFadeHoweverManyReleasesComeWithinOneWait) {
    // Each way ends with a release after a press, inside one wait of 0.02 s.
    const struct {
        const char* what;
        int presses;
        int releasesAfterEach;
    } cases[] = {
        {"one press and release", 1, 1},
        {"a press, a release, a press and a release", 2, 1},
        {"a release arriving twice (computer key and note-off)", 1, 2},
        {"ten thousand releases", 1, 10000},
        {"ten thousand presses and releases (a MIDI flood)", 10000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyFixture f;
        // No frame runs inside these loops, so every press and release falls within the same wait.
        // Each press puts the volume back to 1, which is why the count of presses doesn't show in
        // the result.
        for (int p = 0; p < c.presses; ++p) {
            f.key().SoundPlay();
            for (int r = 0; r < c.releasesAfterEach; ++r) f.key().SoundStop();
        }
        EXPECT_EQ(f.Fades(), 1);
        // The last release after a press stepped once from 1; further releases added no steps.
        EXPECT_FLOAT_EQ(f.Volume(), 0.7952f);
        f.Frame();
        f.Frame();
        EXPECT_FLOAT_EQ(f.Volume(), 0.7952f + (0.016f * -0.1f) * 64.0f) << "one fade's step, not two";
        EXPECT_EQ(f.Fades(), 1);
    }
}

TEST(KeyScript, AReleaseStartsAFadeAgainAfterTheLastOneWasEnded) {
    // A key disabled while fading loses its fade; the next release must start one.
    KeyFixture f;
    f.key().SoundPlay();
    f.key().SoundStop();
    f.key().Owner().SetActive(false);
    // The frame has to run while the key is inactive, so that its fade is gone before the key
    // comes back.
    f.Frame();
    f.key().Owner().SetActive(true);
    f.Frame();
    EXPECT_EQ(f.Fades(), 0);
    float before = f.Volume();
    f.key().SoundStop();
    EXPECT_EQ(f.Fades(), 1);
    EXPECT_LT(f.Volume(), before);
}

TEST(KeyScript, APressDuringAFadeRestoresFullVolumeAndEndsTheFade) {
    KeyFixture f;
    f.key().SoundPlay();
    f.key().SoundStop();
    f.Frame();
    f.key().SoundPlay();
    EXPECT_EQ(f.Volume(), 1.0f);
    EXPECT_TRUE(f.key().DownKeyActive());
    // Two frames add up to 0.032 s, longer than the wait, so a fade that had survived the press
    // would have taken a step by now.
    f.Frame();
    f.Frame();
    EXPECT_EQ(f.Volume(), 1.0f);
    EXPECT_EQ(f.Fades(), 0);
}

TEST(KeyScript, AReleaseOfAKeyNeverPressedFadesWhateverVolumeItHas) {
    KeyFixture f;
    f.Source("/Key").SetVolume(0.5f);
    f.Store(kColoredKey, 0);
    f.key().SoundStop();
    // No sustain mode is stored, which acts as mode 0. A volume of 0.5 is in the middle band, so
    // the step is 0.1024 and leaves 0.3976.
    EXPECT_FLOAT_EQ(f.Volume(), 0.5f + (0.016f * -0.1f) * 64.0f);
    EXPECT_EQ(f.Face("/Key"), ToColor(kDefault));
}

TEST(KeyScript, PressedColourWithoutAScheme) {
    struct Case { int keyColor; nlohmann::json expected; };
    // Values 0 to 6 each have a colour; 7 and -1, just outside that range, fall back to grey.
    const Case cases[] = {{0, kGrey}, {1, kBlue}, {2, kGreen}, {3, kRed}, {4, kPink}, {5, kOrange}, {6, kYellow}, {7, kGrey}, {-1, kGrey}};
    for (int scheme : {0, -3}) {
        for (const Case& c : cases) {
            KeyFixture f;
            f.Store(kKeyColor, c.keyColor);
            f.Store(kColoredKey, scheme);
            f.key().SoundPlay();
            EXPECT_EQ(f.Face("/Key"), ToColor(c.expected)) << c.keyColor;
            f.key().SoundStop();
            EXPECT_EQ(f.Face("/Key"), ToColor(kDefault)) << c.keyColor;
        }
    }
}

TEST(KeyScript, WithASchemeThePressSavesTheSchemeColourAndTheReleaseGivesItBack) {
    for (int keyColor : {0, 3, 9}) {
        KeyFixture f;
        f.Store(kColoredKey, 2);
        f.Store(kKeyColor, keyColor);
        // A colour set by hand stands in for a painted scheme. It differs from the resting colour,
        // so the last check can tell a restored colour from a default one.
        Color scheme{0.2f, 0.7f, 0.4f, 1.0f};
        f.Object("/Key").GetComponent<Image>()->SetColor(scheme);
        f.key().SoundPlay();
        EXPECT_EQ(f.Face("/Key"), ToColor(kColoredGrey));
        EXPECT_EQ(f.key().ColoredKeys(), scheme);
        f.key().SoundStop();
        EXPECT_EQ(f.Face("/Key"), scheme);
    }
}

TEST(KeyScript, ASecondPressWhileHeldWithASchemeSavesThePressedGrey) {
    KeyFixture f;
    f.Store(kColoredKey, 1);
    f.key().SoundPlay();
    // This press finds the face already grey and saves that, so the release gives grey back.
    f.key().SoundPlay();
    f.key().SoundStop();
    EXPECT_EQ(f.Face("/Key"), ToColor(kColoredGrey));
}

TEST(KeyScript, ComputerKeyDownAndUpInOneFramePlaysThenReleases) {
    KeyFixture f;
    f.engine->Keyboard().PressKey("Z");
    f.engine->Keyboard().ReleaseKey("Z");
    f.Frame();
    EXPECT_FALSE(f.key().DownKeyActive());  // released, fading
    EXPECT_LT(f.Volume(), 1.0f);
    EXPECT_EQ(f.Fades(), 1);
    EXPECT_EQ(f.Source("/Other").Volume(), 1.0f);  // another key's computer key is its own
}

TEST(KeyScript, ComputerKeyHeldAcrossFrames) {
    KeyFixture f;
    f.engine->Keyboard().PressKey("Z");
    f.Frame();
    EXPECT_TRUE(f.key().DownKeyActive());
    EXPECT_EQ(f.Face("/Key"), ToColor(kGrey));
    f.Frame();
    f.engine->Keyboard().ReleaseKey("Z");
    f.Frame();
    EXPECT_FALSE(f.key().DownKeyActive());
    EXPECT_EQ(f.Face("/Key"), ToColor(kDefault));
}

TEST(KeyScript, AComputerKeySoundsFromTheMomentItWentDownNotFromTheFrames) {
    KeyFixture f;
    // A time 7 ms in the past can't be mistaken for the time of the frame that handles the press.
    const auto pressed = std::chrono::steady_clock::now() - std::chrono::milliseconds(7);
    f.engine->Keyboard().PressKey("Z", pressed);
    f.Frame();
    const audio::PlayTime time = f.engine->Audio().LastPlayTime();
    EXPECT_EQ(time.clock, audio::PlayTime::Clock::Steady);
    EXPECT_EQ(time.steadyNanos, audio::PlayTime::AtSteady(pressed).steadyNanos);

    // A press the platform gave no time for (a script) starts at the next block; so
    // does a touch control's press outside any input event.
    f.engine->Keyboard().ReleaseKey("Z");
    f.Frame();
    f.engine->Keyboard().PressKey("Z");
    f.Frame();
    EXPECT_FALSE(f.engine->Audio().LastPlayTime().Valid());
    f.key().SoundPlay();
    EXPECT_FALSE(f.engine->Audio().LastPlayTime().Valid());
}

}  // namespace
}  // namespace clavis::test

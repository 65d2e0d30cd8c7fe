/*
 * Checks the way from the sliders and switches through the shell's script to the mixers and the
 * stored settings. The fixture loads a small scene of one key, three sliders and the script that
 * refers to them by path. A test places a slider silently, calls the operation by name, and reads
 * the mixer parameter back. The sustain mode has no mixer parameter, so it is checked in the
 * settings and by how the key's volume falls after a release.
 */
#include <gtest/gtest.h>

#include "app/AppManagerScript.h"
#include "settings/SettingKeys.h"
#include "engine/audio/Mixer.h"
#include "engine/ui/Slider.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

struct ControlsFixture : PianoFixture {
    // Passing a settings file lets two fixtures in turn share one, which the restart test needs;
    // the other tests leave it empty.
    explicit ControlsFixture(fs::path settingsFile = {}) : PianoFixture(false, settingsFile) {
        auto slider = [](const char* name, float min, float max, float value) {
            return nlohmann::json{{"name", name},
                                  {"components", {{{"type", "RectTransform"}}, {{"type", "Slider"}, {"minValue", min}, {"maxValue", max}, {"value", value}}}}};
        };
        // The volume sliders stop at 0.0001 and not at 0, whose logarithm has no finite value; 20
        // * log10(0.0001) is -80 dB.
        Load({KeyObject("Key", "Z"), slider("InstrumentSlider", 0.0001f, 1, 1), slider("DrumSlider", 0.0001f, 1, 1),
              slider("BPMSlider", 60, 180, 100),
              {{"name", "AppManager"},
               {"components", {{{"type", "AppManagerScript"}, {"instrumentMixer", "InstrumentMixer"}, {"drumMixer", "AccompanimentMixer"},
                                {"instrumentSlider", "/InstrumentSlider"}, {"drumSlider", "/DrumSlider"}, {"BPMSlider", "/BPMSlider"}}}}}});
        Frame();
    }
    // Both the mixer and the parameter must exist, since the results are dereferenced unchecked.
    float Parameter(const char* mixer, const char* name) { return *engine->Audio().FindMixer(mixer)->GetFloat(name); }
    // Moves the slider without telling its listeners, so that the value reaches the mixer through
    // the operation called next and not through an event.
    void Slide(const char* path, float value) { Object(path).GetComponent<Slider>()->SetValueWithoutNotify(value); }
    void Call(const char* operation, std::optional<int> arg = std::nullopt) {
        // Qualified because this shorter overload hides the base class's function of the same
        // name.
        PianoFixture::Call("/AppManager", "AppManagerScript", operation, arg);
    }
};

TEST(MixerControls, VolumeSlidersWriteDecibelsInSinglePrecision) {
    struct Case { float slider; float decibels; };
    const Case cases[] = {{1, 0}, {0.5f, -6.0206f}, {0.25f, -12.0412f}, {0.1f, -20}, {0.01f, -40}, {0.0001f, -80}};
    ControlsFixture f;
    for (const Case& c : cases) {
        f.Slide("/InstrumentSlider", c.slider);
        f.Call("InstrumentVolume");
        EXPECT_NEAR(f.Parameter("InstrumentMixer", "InstrumentVolume"), c.decibels, 1e-4) << c.slider;
        // Exact on purpose: the tolerance above would also accept a result worked out in double
        // precision and rounded a little differently.
        EXPECT_EQ(f.Parameter("InstrumentMixer", "InstrumentVolume"), 20.0f * std::log10(c.slider));
        f.Slide("/DrumSlider", c.slider);
        f.Call("DrumVolume");
        EXPECT_NEAR(f.Parameter("AccompanimentMixer", "DrumVolume"), c.decibels, 1e-4) << c.slider;
    }
}

TEST(MixerControls, EffectSwitchesWriteTheirValues) {
    struct Case { const char* operation; const char* parameter; float value; };
    // Reverb runs on another scale than the rest: its 0 means on and -10000 means off, while for
    // the delays and the flanger 0 means off.
    const Case cases[] = {
        {"InstrumentReverbOn", "InstrumentReverb", 0},      {"InstrumentReverbOff", "InstrumentReverb", -10000},
        {"InstrumentDelayOn", "InstrumentDelay", 1},        {"InstrumentDelayOff", "InstrumentDelay", 0},
        {"InstrumentDelay2On", "InstrumentDelay2", 0.6f},   {"InstrumentDelay2Off", "InstrumentDelay2", 0},
        {"InstrumentFlangeOn", "InstrumentFlange", 1},      {"InstrumentFlangeOff", "InstrumentFlange", 0},
    };
    ControlsFixture f;
    for (const Case& c : cases) {
        f.Call(c.operation);
        EXPECT_EQ(f.Parameter("InstrumentMixer", c.parameter), c.value) << c.operation;
        f.Call(c.operation);  // twice writes the same value twice
        EXPECT_EQ(f.Parameter("InstrumentMixer", c.parameter), c.value) << c.operation;
    }
}

TEST(MixerControls, TempoGoesToTheMixerUnchanged) {
    ControlsFixture f;
    // Inside the slider's range of 60 to 180 and not a whole number, so that rounding on the way
    // would show.
    f.Slide("/BPMSlider", 133.5f);
    f.Call("DrumBPM");
    EXPECT_EQ(f.Parameter("AccompanimentMixer", "DrumBPM"), 133.5f);
}

TEST(MixerControls, SustainModeIsStoredAsGivenAndDrivesTheNextRelease) {
    ControlsFixture f;
    f.Call("SustainMode", 7);
    EXPECT_EQ(f.Stored(SettingKeys::kSustainMode), 7);
    f.Call("SustainMode", 3);
    EXPECT_EQ(f.Stored(SettingKeys::kSustainMode), 3);
    f.Key("/Key").SoundPlay();
    f.Key("/Key").SoundStop();
    // No frame has run yet, so SoundStop itself takes the first step: 1 - 0.0016 * 64 = 0.8976.
    EXPECT_FLOAT_EQ(f.Source("/Key").Volume(), 1.0f + (0.016f * -0.1f) * 64.0f);
    for (int i = 0; i < 30; ++i) f.Frame();  // down to the bottom band: mode 3's 8
    float volume = f.Source("/Key").Volume();
    // Guards the last check: at zero there would be no step left to see, and above 0.2 the step
    // could have another size.
    ASSERT_GT(volume, 0.0f);
    ASSERT_LE(volume, 0.2f);
    // The fade steps on every second frame, so two frames hold exactly one step, here 0.0016 * 8 =
    // 0.0128.
    f.Frame();
    f.Frame();
    EXPECT_FLOAT_EQ(f.Source("/Key").Volume(), volume + (0.016f * -0.1f) * 8.0f);
}

TEST(MixerControls, AfterARestartTheSustainModeStaysAndTheMixersAreBackAtTheirSavedValues) {
    TempDir shared;
    float savedReverb;
    {
        // This fixture is gone at the end of the block, before the next one opens the same file;
        // the directory is declared outside so that it outlives both.
        ControlsFixture f(shared / "settings.json");
        // Read before the switches are used, so the later comparison is with the value at start
        // and needs no fixed number.
        savedReverb = f.Parameter("InstrumentMixer", "InstrumentReverb");
        f.Call("SustainMode", 2);
        f.Call("InstrumentReverbOn");
        f.Call("InstrumentFlangeOn");
    }
    ControlsFixture again(shared / "settings.json");
    EXPECT_EQ(again.Stored(SettingKeys::kSustainMode), 2);
    EXPECT_EQ(again.Parameter("InstrumentMixer", "InstrumentReverb"), savedReverb);
    EXPECT_EQ(again.Parameter("InstrumentMixer", "InstrumentFlange"), 0.0f);
}

}  // namespace
}  // namespace clavis::test

/*
 * Loads mixers from JSON assets, hand-built configs and deliberately broken files, then checks
 * what the engine makes of them. Sound tests share one path: a source gets an output, a clip and a
 * Play call, an offline rig renders a stretch of audio, and the rendered samples are compared with
 * a level or frequency worked out by hand. Parameter tests write through SetFloat and read back
 * through GetFloat, with refused writes reported by the return value alone. Error tests expect a
 * failed Result whose message names the cause, and an engine that goes on working.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

using ::testing::HasSubstr;

TEST(MixerFiles, ExposeTheParametersTheAppWritesWithTheirStartingValues) {
    OfflineRig rig;
    Mixer* instrument = rig.LoadAssetMixer("InstrumentMixer.json");
    Mixer* accompaniment = rig.LoadAssetMixer("AccompanimentMixer.json");
    ASSERT_NE(instrument, nullptr);
    ASSERT_NE(accompaniment, nullptr);
    EXPECT_EQ(instrument->Name(), "InstrumentMixer");
    EXPECT_EQ(accompaniment->Name(), "AccompanimentMixer");
    // The engine hands out the same pointer for the mixer's name as loading did, so a test can
    // look a mixer up later instead of keeping the pointer.
    EXPECT_EQ(rig.engine.FindMixer("InstrumentMixer"), instrument);
    EXPECT_EQ(rig.engine.FindMixer("AccompanimentMixer"), accompaniment);
    EXPECT_EQ(rig.engine.FindMixer("Nope"), nullptr);

    // The comparison covers order as well as content, so reordering the parameters in the asset
    // fails here.
    EXPECT_EQ(instrument->ParameterNames(),
              (std::vector<std::string>{"InstrumentVolume", "InstrumentReverb", "InstrumentDelay", "InstrumentDelay2",
                                        "InstrumentFlange", "PitchShifter"}));
    EXPECT_EQ(accompaniment->ParameterNames(), (std::vector<std::string>{"DrumVolume", "DrumBPM"}));

    const std::pair<const char*, float> starts[] = {{"InstrumentVolume", 0.0f}, {"InstrumentReverb", -10000.0f},
                                                    {"InstrumentDelay", 0.0f},  {"InstrumentDelay2", 0.0f},
                                                    {"InstrumentFlange", 0.0f}, {"PitchShifter", 1.0f}};
    for (const auto& [name, start] : starts) EXPECT_EQ(instrument->GetFloat(name), start) << name;
    EXPECT_EQ(accompaniment->GetFloat("DrumVolume"), 0.0f);
    EXPECT_EQ(accompaniment->GetFloat("DrumBPM"), 100.0f);  // where the tempo slider starts: the loops' native tempo
}

TEST(MixerParameters, ReadBackTheLastValueWrittenAndRefuseUnknownNames) {
    OfflineRig rig;
    Mixer* mixer = rig.LoadAssetMixer("AccompanimentMixer.json");
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(mixer->SetFloat("DrumBPM", 87.5f));
    EXPECT_EQ(mixer->GetFloat("DrumBPM"), 87.5f);
    EXPECT_TRUE(mixer->SetFloat("DrumVolume", -6.0206f));
    EXPECT_EQ(mixer->GetFloat("DrumVolume"), -6.0206f);
    // Minus infinity is an accepted value, unlike NaN below: it is full silence in decibels, a
    // gain of exactly 0.
    EXPECT_TRUE(mixer->SetFloat("DrumVolume", -std::numeric_limits<float>::infinity()));
    EXPECT_EQ(mixer->GetFloat("DrumVolume"), -std::numeric_limits<float>::infinity());

    EXPECT_FALSE(mixer->SetFloat("drumbpm", 1.0f)) << "names are case-sensitive";
    EXPECT_FALSE(mixer->SetFloat("InstrumentVolume", 1.0f)) << "that one belongs to the other mixer";
    EXPECT_FALSE(mixer->SetFloat("", 1.0f));
    EXPECT_FALSE(mixer->SetFloat("DrumBPM", std::nanf("")));
    // Read only after all the refused writes, so it catches a NaN that was stored despite the
    // false result as well as a near-miss name that reached DrumBPM.
    EXPECT_EQ(mixer->GetFloat("DrumBPM"), 87.5f) << "a refused write changes nothing";
    EXPECT_FALSE(mixer->GetFloat("drumbpm").has_value());
    EXPECT_EQ(mixer->ParameterNames().size(), 2u);
}

// Two rigs get the same setup and only one receives the bad writes. Their output must then match
// sample for sample, which also catches a write that returns false but still changes something
// audible.
TEST(MixerParameters, UnknownNameLeavesTheSoundAlone) {
    OfflineRig reference;
    OfflineRig poked;
    for (OfflineRig* rig : {&reference, &poked}) {
        Mixer* mixer = rig->LoadAssetMixer("InstrumentMixer.json");
        SourceId id = rig->engine.CreateSource();
        rig->engine.SetOutput(id, mixer);
        rig->engine.SetClip(id, MakeClip(SineData(300.0, 1.0)));
        rig->engine.Play(id);
    }
    Mixer* mixer = poked.engine.FindMixer("InstrumentMixer");
    // Near misses of real names: a missing prefix, a wrong first letter, a trailing space, and a
    // name that exists only in the accompaniment mixer. InstrumentReverb starts at -10000, so a 0
    // that slipped through to it would be a large change.
    for (const char* name : {"Reverb", "instrumentReverb", "InstrumentReverb ", "DrumVolume"}) {
        EXPECT_FALSE(mixer->SetFloat(name, 0.0f)) << name;
    }
    reference.Render(0.5);
    poked.Render(0.5);
    EXPECT_EQ(reference.left, poked.left);
}

TEST(MixerVolume, DecibelsScaleTheGroupOutput) {
    // Each gain is 10^(dB/20): -20 dB gives 0.1 and -6.0206 dB gives 0.5. Minus infinity has to
    // give true zero.
    const std::pair<float, double> cases[] = {
        {0.0f, 1.0}, {-6.0206f, 0.5}, {-12.0412f, 0.25}, {-20.0f, 0.1}, {-80.0f, 1e-4},
        {-std::numeric_limits<float>::infinity(), 0.0}};
    for (const auto& [decibels, gain] : cases) {
        OfflineRig rig(256, Unlimited());
        Mixer* mixer = rig.LoadAssetMixer("AccompanimentMixer.json");
        mixer->SetFloat("DrumVolume", decibels);
        SourceId id = rig.engine.CreateSource();
        rig.engine.SetOutput(id, mixer);
        rig.engine.SetClip(id, MakeClip(ConstantData(0.8, 1.0)));
        rig.engine.Play(id);
        rig.Render(0.2);
        // The tolerance is a thousandth of the expected level, so -80 dB is held as strictly as 0
        // dB: 8e-5 may be off by about 8e-8. The added 1e-9 keeps the tolerance above zero for
        // minus infinity, where the relative part vanishes.
        EXPECT_NEAR(rig.left.back(), 0.8 * gain, 0.8 * gain * 1e-3 + 1e-9) << decibels << " dB";
    }
}

TEST(MixerRouting, MixersAndDirectSourcesSumIntoTheMaster) {
    OfflineRig rig;
    Mixer* instrument = rig.LoadAssetMixer("InstrumentMixer.json");
    Mixer* accompaniment = rig.LoadAssetMixer("AccompanimentMixer.json");
    // The null mixer sends its source straight to the master. The levels differ so that a lost
    // route shows in the sum: all three give 0.4375, but without the accompaniment it would be
    // 0.3125.
    const std::pair<Mixer*, double> routes[] = {{instrument, 0.25}, {accompaniment, 0.125}, {nullptr, 0.0625}};
    for (const auto& [mixer, level] : routes) {
        SourceId id = rig.engine.CreateSource();
        EXPECT_TRUE(rig.engine.SetOutput(id, mixer));
        rig.engine.SetClip(id, MakeClip(ConstantData(level, 1.0)));
        rig.engine.Play(id);
    }
    rig.Render(0.1);
    EXPECT_NEAR(rig.left.back(), 0.4375, 1e-3);
    EXPECT_NEAR(rig.right.back(), 0.4375, 1e-3);
}

TEST(MixerRouting, ChildGroupsFeedTheirParentWhosePitchAndVolumeApplyToo) {
    MixerConfig config;
    config.name = "Nested";
    // Inner comes before the parent it names, so parents must be resolved after all groups are
    // read, not while going down the list.
    config.groups.push_back({"Inner", "Outer", -6.0206f, 1.5f, {}});
    config.groups.push_back({"Outer", "", -6.0206f, 1.2f, {}});
    OfflineRig rig;
    Result<Mixer*> mixer = rig.engine.AddMixer(config);
    ASSERT_TRUE(mixer.Ok()) << mixer.Message();
    EXPECT_EQ((*mixer)->GroupNames(), (std::vector<std::string>{"Inner", "Outer"}));
    SourceId id = rig.engine.CreateSource();
    // An unknown group name is refused, and the source can still be routed properly afterwards.
    EXPECT_FALSE(rig.engine.SetOutput(id, *mixer, "Middle"));
    ASSERT_TRUE(rig.engine.SetOutput(id, *mixer, "Inner"));
    // Both pitches together play the clip 1.8 times as fast, so its 2 s last about 1.11 s, just
    // longer than the 1 s rendered. A shorter clip would leave silence in the measured window.
    rig.engine.SetClip(id, MakeClip(SineData(200.0, 2.0, 48000, 2, 0.8)));
    rig.engine.Play(id);
    rig.Render(1.0);
    std::vector<float> window(rig.left.begin() + rig.Frame(0.1), rig.left.end());
    // Pitches multiply along the chain: 200 Hz becomes 200 * 1.5 * 1.2 = 360 Hz. So do the gains
    // below: 0.8 halved by Inner and halved again by Outer leaves 0.2.
    EXPECT_NEAR(PeakFrequency(window, 48000), 200.0 * 1.5 * 1.2, 1.0);
    EXPECT_NEAR(MaxAbs(window), 0.2, 0.005);
}

TEST(MixerRouting, SetOutputRefusesAMixerOfAnotherEngine) {
    OfflineRig a;
    OfflineRig b;
    Mixer* foreign = b.LoadAssetMixer("AccompanimentMixer.json");
    SourceId id = a.engine.CreateSource();
    EXPECT_FALSE(a.engine.SetOutput(id, foreign));
}

// One broken file and a fragment of the message it must produce. The name also goes into the file
// name and the test's name, so it has to be unique and made of letters and digits.
struct BadConfig {
    const char* name;
    const char* json;
    const char* message;
};

class MixerConfigErrors : public ::testing::TestWithParam<BadConfig> {};

TEST_P(MixerConfigErrors, ComeBackAsMessagesAndLeaveTheEngineWorking) {
    const BadConfig& c = GetParam();
    const std::string path = ::testing::TempDir() + "/bad_mixer_" + c.name + ".json";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadMixer opens the file.
    std::ofstream(path) << c.json;
    OfflineRig rig;
    Result<Mixer*> mixer = rig.engine.LoadMixer(path);
    ASSERT_FALSE(mixer.Ok());
    EXPECT_THAT(mixer.Message(), HasSubstr(c.message));
    // The path must be in the message along with the cause, so that a reader can tell which file
    // is broken.
    EXPECT_THAT(mixer.Message(), HasSubstr(path));
    EXPECT_TRUE(rig.LoadAssetMixer("InstrumentMixer.json") != nullptr);
}

// Each entry should hold just one mistake the loader reports, because only the expected fragment
// is searched for. The last two give their parameters no group, yet must be reported for the
// missing start and the repeated name.
INSTANTIATE_TEST_SUITE_P(
    Files, MixerConfigErrors,
    ::testing::Values(
        BadConfig{"NotJson", "{ \"name\": ", "not valid JSON"},
        BadConfig{"NotObject", "[1, 2]", "expected a JSON object"},
        BadConfig{"NoName", R"({"groups": [{"name": "A"}]})", "missing \"name\""},
        BadConfig{"NoGroups", R"({"name": "M", "groups": []})", "non-empty array"},
        BadConfig{"UnknownKey", R"({"name": "M", "groups": [{"name": "A", "colour": 1}]})", "unknown key \"colour\""},
        BadConfig{"VolumeNotNumber", R"({"name": "M", "groups": [{"name": "A", "volumeDb": "loud"}]})",
                  "groups[0].volumeDb: expected a number"},
        BadConfig{"UnknownEffect",
                  R"({"name": "M", "groups": [{"name": "A", "effects": [{"name": "E", "type": "chorus"}]}]})",
                  "unknown type \"chorus\""},
        BadConfig{"UnknownSetting",
                  R"({"name": "M", "groups": [{"name": "A", "effects": [{"name": "E", "type": "delay",
                     "settings": {"speed": 2}}]}]})",
                  "no setting \"speed\""},
        BadConfig{"UnknownParent", R"({"name": "M", "groups": [{"name": "A", "parent": "B"}]})",
                  "unknown parent \"B\""},
        BadConfig{"ParentLoop", R"({"name": "M", "groups": [{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}]})",
                  "form a loop"},
        BadConfig{"DuplicateGroup", R"({"name": "M", "groups": [{"name": "A"}, {"name": "A"}]})", "appears twice"},
        BadConfig{"ParameterUnknownGroup",
                  R"({"name": "M", "groups": [{"name": "A"}], "parameters": [{"name": "P", "group": "B",
                     "setting": "volume", "start": 0}]})",
                  "unknown group \"B\""},
        BadConfig{"ParameterUnknownEffect",
                  R"({"name": "M", "groups": [{"name": "A"}], "parameters": [{"name": "P", "group": "A",
                     "effect": "E", "setting": "wet", "start": 0}]})",
                  "unknown effect \"E\""},
        BadConfig{"ParameterBadGroupSetting",
                  R"({"name": "M", "groups": [{"name": "A"}], "parameters": [{"name": "P", "group": "A",
                     "setting": "pan", "start": 0}]})",
                  "\"volume\", \"pitch\" and \"tempo\""},
        BadConfig{"ParameterNoStart",
                  R"({"name": "M", "groups": [{"name": "A"}], "parameters": [{"name": "P"}]})", "missing \"start\""},
        BadConfig{"DuplicateParameter",
                  R"({"name": "M", "groups": [{"name": "A"}], "parameters": [{"name": "P", "start": 0},
                     {"name": "P", "start": 1}]})",
                  "parameter \"P\" appears twice"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixerLoading, MissingFileAndDuplicateNamesAreErrors) {
    OfflineRig rig;
    Result<Mixer*> missing = rig.engine.LoadMixer("/nonexistent/Mixer.json");
    ASSERT_FALSE(missing.Ok());
    EXPECT_THAT(missing.Message(), HasSubstr("/nonexistent/Mixer.json"));
    ASSERT_NE(rig.LoadAssetMixer("InstrumentMixer.json"), nullptr);
    // The same asset a second time: its name is taken by the mixer loaded just before, so the load
    // has to fail rather than replace a mixer that sources may point to.
    Result<Mixer*> again = rig.engine.LoadMixer(MixerAsset("InstrumentMixer.json"));
    ASSERT_FALSE(again.Ok());
    EXPECT_THAT(again.Message(), HasSubstr("exists already"));
}

}  // namespace
}  // namespace clavis::audio::test

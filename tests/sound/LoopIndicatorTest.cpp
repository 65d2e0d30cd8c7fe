// What plays is visible in the piano scene: the chosen loop's button is marked, a
// strip outside the panels names the running loop and its tempo and stops it, and
// the tempo can be set beside the loops as well as in the Sound panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

// The tempo has a slider here and another in the Sound panel; the test moves one and reads the
// other.
const std::string kLoops = "/Canvas/Panels/Loops/Body/Content";
const std::string kLoopTempo = kLoops + "/Transport/Tempo";
const std::string kSoundTempo = "/Canvas/Panels/Sound/Body/Content/Levels/Tempo";
const std::string kStrip = "/Canvas/LoopStrip";

// One parsed scene dump, with lookups by object path.
struct Dump {
    nlohmann::json json;
    const nlohmann::json& Object(const std::string& path) const {
        // The function returns a reference, so the fallback must be static to outlive the call. An
        // unknown path records a failure but lets the test go on with an empty object.
        static const nlohmann::json none = nlohmann::json::object();
        for (const auto& object : json["objects"])
            if (object["path"] == path) return object;
        ADD_FAILURE() << "no object " << path;
        return none;
    }
    // Because the lookup reports unknown paths, a check that something is inactive cannot pass on
    // a mistyped path.
    bool Active(const std::string& path) const { return Object(path).value("active", false); }
    std::string StripText() const { return Object(kStrip + "/Name")["components"]["Text"]["text"]; }
    float Slider(const std::string& path) const { return Object(path)["components"]["Slider"]["value"]; }
    // Looks at all 24 buttons, drums first, and collects every marked one, so a comparison with a
    // one-element list also catches a second mark left behind.
    std::vector<std::string> Marked() const {
        std::vector<std::string> marked;
        for (const char* prefix : {"Drums/Grid/Drum", "Chords/Grid/Chord"})
            for (int n = 1; n <= 12; ++n) {
                const std::string button = kLoops + "/" + prefix + std::to_string(n);
                // The mark is a child object of the button. The text after the last slash is the
                // button's name: a path ending in Drums/Grid/Drum3 gives Drum3.
                if (Active(button + "/Selected")) marked.push_back(button.substr(button.rfind('/') + 1));
            }
        return marked;
    }
    double Tempo() const { return json["mixers"]["AccompanimentMixer"].value("DrumBPM", 0.0); }
};

TEST(LoopIndicator, MarksTheChosenLoopAndShowsTheRunningOneWithItsTempoOutsideThePanels) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    // The steps run in one program and build on each other: the 90 BPM of step 3 is still expected
    // after the loop changes in step 4. The numbers beside them are the indexes of the dumps used
    // below.
    std::vector<std::string> steps = {
        "frame", "dump",                                              // 0: at start
        "call /DrumManager DrumManagerScript.Drum3Active", "dump",    // 1: a loop runs
        "slider " + kLoopTempo + " 120", "dump",                      // 2: tempo beside the loops
        "slider " + kSoundTempo + " 90", "dump",                      // 3: tempo in the Sound panel
        "call /DrumManager DrumManagerScript.Chord7Active", "dump",   // 4: another loop, while playing
        "tap " + kStrip + "/Stop", "dump",                            // 5: stopped from the strip
    };
    std::string script;
    int dumps = 0;
    // A dump entry becomes a frame followed by a dump to the next numbered file; the frame lets
    // the display catch up with the step before it. Other entries go into the script as they are.
    for (const std::string& step : steps)
        script += step == "dump" ? "frame\ndump " + (dir / ("dump" + std::to_string(dumps++) + ".json")).string() + "\n"
                                 : step + "\n";
    auto run = RunScript(script + "quit\n", dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<Dump> d;
    for (int i = 0; i < dumps; ++i) d.push_back({nlohmann::json::parse(ReadFile(dir / ("dump" + std::to_string(i) + ".json")))});

    EXPECT_FALSE(d[0].Active(kStrip)) << "nothing plays at start";
    // The mark follows the chosen loop, not the playing one, so it is there while the strip is
    // hidden.
    EXPECT_EQ(d[0].Marked(), std::vector<std::string>{"Drum1"}) << "the loop set on the source at start";

    EXPECT_TRUE(d[1].Active(kStrip));
    // The separator is a middle dot with two spaces on either side, and the comparison is exact.
    EXPECT_EQ(d[1].StripText(), "Drums: Swing  \u00b7  100 BPM");
    EXPECT_EQ(d[1].Marked(), std::vector<std::string>{"Drum3"});
    EXPECT_EQ(d[1].Object(kLoops + "/Transport/Info")["components"]["Text"]["text"], "Drum 3 Active") << "the loop player's own label";

    EXPECT_FLOAT_EQ(d[2].Slider(kSoundTempo), 120.0f) << "the two tempo sliders are one value";
    EXPECT_DOUBLE_EQ(d[2].Tempo(), 120.0);
    EXPECT_EQ(d[2].StripText(), "Drums: Swing  \u00b7  120 BPM");

    // The opposite direction of the check before: now the Sound panel's slider moves and the one
    // beside the loops must follow.
    EXPECT_FLOAT_EQ(d[3].Slider(kLoopTempo), 90.0f);
    EXPECT_DOUBLE_EQ(d[3].Tempo(), 90.0);
    EXPECT_EQ(d[3].StripText(), "Drums: Swing  \u00b7  90 BPM");

    // The chord loop replaces the drum loop in the strip and in the marks, while the tempo set
    // earlier stays.
    EXPECT_EQ(d[4].StripText(), "Chords: Piano ballad  \u00b7  90 BPM");
    EXPECT_EQ(d[4].Marked(), std::vector<std::string>{"Chord7"});

    EXPECT_FALSE(d[5].Active(kStrip)) << "stopped";
    EXPECT_FALSE(d[5].Object("/DrumManager")["components"]["AudioSource"]["playing"].get<bool>());
    EXPECT_TRUE(d[5].Active(kLoops + "/Transport/PlayStop/Play")) << "the panel's buttons say so too";
    EXPECT_EQ(d[5].Marked(), std::vector<std::string>{"Chord7"}) << "still the chosen loop";
}

}  // namespace
}  // namespace clavis::test

/*
 * Runs DrumManagerScript in the headless runner and checks what a user would see and hear of its
 * loop player. LoopScene builds the scene as JSON, RunLoops turns a list of steps into a runner
 * script and reads the dumps back, StateOf reduces each dump to a LoopState, and ExpectState
 * compares it with the wanted one. States come back in the order of the "dump" steps, which is how
 * they are paired with the expectations. The last test records the output instead and compares
 * loudness before and after a selection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/AudioAnalysis.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/WavFile.h"

namespace clavis::test {
namespace {

// The loop player's state as a dump shows it.
struct LoopState {
    std::string label;
    std::string sample;
    // The defaults match no state expected in these tests: each of those has a label and shows
    // exactly one of the two buttons.
    bool playing = false;
    bool playVisible = false;
    bool stopVisible = false;
};

std::ostream& operator<<(std::ostream& out, const LoopState& s) {
    return out << "{label \"" << s.label << "\", sample " << s.sample << ", playing " << s.playing << ", play button "
               << s.playVisible << ", stop button " << s.stopVisible << "}";
}

// The pointer leads into dump and is valid only as long as dump is; StateOf copies what it needs
// before it returns.
const nlohmann::json* FindObject(const nlohmann::json& dump, const std::string& path) {
    for (const auto& object : dump["objects"])
        if (object["path"] == path) return &object;
    return nullptr;
}

LoopState StateOf(const nlohmann::json& dump) {
    LoopState s;
    const auto* player = FindObject(dump, "/DrumManager");
    const auto* info = FindObject(dump, "/Canvas/Info");
    const auto* play = FindObject(dump, "/Canvas/Play");
    const auto* stop = FindObject(dump, "/Canvas/Stop");
    // A missing object gives the default state, so the comparison fails with a readable message
    // instead of a null pointer being followed.
    if (!player || !info || !play || !stop) return s;
    const auto& source = (*player)["components"]["AudioSource"];
    s.label = (*info)["components"]["Text"]["text"];
    // A source without a clip has no string here, and get would throw on it; "null" keeps the
    // state printable.
    s.sample = source["clip"].is_string() ? source["clip"].get<std::string>() : "null";
    s.playing = source["playing"];
    s.playVisible = (*play)["active"];
    s.stopVisible = (*stop)["active"];
    return s;
}

// Drum loop N is "Bell1/(35 + N)", chord loop N "Bell1/(47 + N)": short samples of
// a few seconds, so a source that does not repeat reaches the end within a script.
nlohmann::json LoopScene(bool repeat, bool playOnAwake, bool playButtonShown) {
    nlohmann::json drums = nlohmann::json::array(), chords = nlohmann::json::array();
    for (int n = 1; n <= 12; ++n) {
        // Drum loops take samples 36 to 47 and chord loops 48 to 59, so the source's first clip,
        // Bell1/60, belongs to no loop and shows that nothing was selected yet.
        drums.push_back("Bell1/" + std::to_string(35 + n));
        chords.push_back("Bell1/" + std::to_string(47 + n));
    }
    auto plain = [](const char* name, bool active) {
        return nlohmann::json{{"name", name}, {"active", active}, {"components", {{{"type", "RectTransform"}}}}};
    };
    // Exactly one button starts active, whatever playOnAwake says. The two can therefore disagree,
    // which the state table uses to show that the toggle goes by the source and not by the
    // buttons.
    return {{"objects",
             {{{"name", "Canvas"},
               {"components", {{{"type", "Canvas"}}}},
               {"children",
                {{{"name", "Info"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Text"}, {"text", "Loops"}}}}},
                 plain("Play", playButtonShown), plain("Stop", !playButtonShown)}}},
              {{"name", "DrumManager"},
               {"components",
                {{{"type", "AudioSource"}, {"clip", "Bell1/60"}, {"loop", repeat}, {"playOnAwake", playOnAwake},
                  {"output", "AccompanimentMixer"}},
                 {{"type", "DrumManagerScript"}, {"Drums", drums}, {"Chords", chords}, {"infoDrums", "/Canvas/Info"},
                  {"playStopButtons", {"/Canvas/Play", "/Canvas/Stop"}}}}}}}}};
}

// Runs `steps` (script lines; "dump" takes a snapshot) on a scene and gives the states seen.
std::vector<LoopState> RunLoops(const nlohmann::json& scene, const std::vector<std::string>& steps) {
    TempDir dir;
    std::ofstream(dir / "loops.json") << scene.dump();
    std::string script = "frame\n";
    int dumps = 0;
    for (const std::string& step : steps) {
        // A frame runs before each dump so that the calls before it have taken effect. Other steps
        // of one word, except "frame", are taken as method names: "Drum3Active" becomes "call
        // /DrumManager DrumManagerScript.Drum3Active", while "wait 0.5" has a space and goes
        // through as it is.
        if (step == "dump")
            script += "frame\ndump " + (dir / ("dump" + std::to_string(dumps++) + ".json")).string() + "\n";
        else
            script += step.find(' ') == std::string::npos && step != "frame" ? "call /DrumManager DrumManagerScript." + step + "\n"
                                                                              : step + "\n";
    }
    auto run = RunScript(script + "quit\n", dir, {"--scene", (dir / "loops.json").string()});
    // An ASSERT needs a function that returns void, so this check is an EXPECT; callers compare
    // the number of states before they index them.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<LoopState> states;
    for (int i = 0; i < dumps; ++i) states.push_back(StateOf(nlohmann::json::parse(ReadFile(dir / ("dump" + std::to_string(i) + ".json")))));
    return states;
}

void ExpectState(const LoopState& seen, const LoopState& want, const std::string& where) {
    EXPECT_EQ(seen.label, want.label) << where << ": " << seen;
    EXPECT_EQ(seen.sample, want.sample) << where << ": " << seen;
    EXPECT_EQ(seen.playing, want.playing) << where << ": " << seen;
    EXPECT_EQ(seen.playVisible, want.playVisible) << where << ": " << seen;
    EXPECT_EQ(seen.stopVisible, want.stopVisible) << where << ": " << seen;
}

TEST(DrumManagerScenario, StateTableThroughTheHeadlessRunner) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    struct Case {
        const char* what;
        // In the order in which LoopScene takes them.
        bool repeat, playOnAwake, playButtonShown;
        std::vector<std::string> steps;  // ends with "dump"
        LoopState want;
    };
    // "wait 7" must outlast the samples and "wait 0.5" must not: the same Drum2Active with "wait
    // 7" ends playing with a repeating source and silent with one that does not repeat. In the
    // second case the source plays from the start with the play button shown, and the selection
    // leaves the buttons alone, so the play button is still expected.
    const Case cases[] = {
        {"a selection while nothing plays starts it", true, false, true, {"Drum3Active", "dump"},
         {"Drum 3 Active", "Bell1/38", true, false, true}},
        {"a selection while a loop plays changes only sample and label", true, true, true, {"Chord12Active", "dump"},
         {"Chord 12 Active", "Bell1/59", true, true, false}},
        {"the toggle before any selection plays the scene's sample", true, false, true, {"PlayOrStopDrums", "dump"},
         {"Loops", "Bell1/60", true, false, true}},
        {"the toggle while playing stops", true, false, true, {"Drum1Active", "wait 0.5", "PlayOrStopDrums", "dump"},
         {"Drum 1 Active", "Bell1/36", false, true, false}},
        {"the state is the source's, not the buttons': a toggle with the stop button shown but nothing playing starts",
         true, false, false, {"PlayOrStopDrums", "dump"}, {"Loops", "Bell1/60", true, false, true}},
        {"a repeating loop goes on past its sample's length", true, false, true, {"Drum2Active", "wait 7", "dump"},
         {"Drum 2 Active", "Bell1/37", true, false, true}},
        {"a loop that does not repeat ends and leaves the stop button", false, false, true, {"Drum2Active", "wait 7", "dump"},
         {"Drum 2 Active", "Bell1/37", false, false, true}},
        {"after it ended, the toggle starts it again", false, false, true, {"Drum2Active", "wait 7", "PlayOrStopDrums", "dump"},
         {"Drum 2 Active", "Bell1/37", true, false, true}},
        {"after it ended, the next selection starts the new loop", false, false, true, {"Drum2Active", "wait 7", "Chord5Active", "dump"},
         {"Chord 5 Active", "Bell1/52", true, false, true}},
        {"a selection while a loop that does not repeat plays starts the new one", false, false, true,
         {"Drum2Active", "wait 0.5", "Chord5Active", "dump"}, {"Chord 5 Active", "Bell1/52", true, false, true}},
        {"stopping and choosing again starts the chosen loop", true, false, true, {"Chord1Active", "PlayOrStopDrums", "Drum12Active", "dump"},
         {"Drum 12 Active", "Bell1/47", true, false, true}},
    };
    // Each case gets its own scene and its own run of the program, so no state carries over from
    // one to the next.
    for (const Case& c : cases) {
        auto states = RunLoops(LoopScene(c.repeat, c.playOnAwake, c.playButtonShown), c.steps);
        ASSERT_EQ(states.size(), 1u) << c.what;
        ExpectState(states[0], c.want, c.what);
    }
}

// All 24 selections share one run with a repeating source: the first starts the player and the
// others switch it while it plays, so playing and the stop button stay as they are while sample
// and label change. Chord 1, for example, must give "Chord 1 Active" and Bell1/48.
TEST(DrumManagerScenario, EverySelectionSetsItsSampleAndLabel) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    std::vector<std::string> steps;
    std::vector<LoopState> want;
    for (const char* kind : {"Drum", "Chord"}) {
        for (int n = 1; n <= 12; ++n) {
            const std::string name = std::string(kind) + std::to_string(n);
            steps.push_back(name + "Active");
            steps.push_back("dump");
            const int note = (std::string(kind) == "Drum" ? 35 : 47) + n;
            want.push_back({std::string(kind) + " " + std::to_string(n) + " Active", "Bell1/" + std::to_string(note), true, false, true});
        }
    }
    auto states = RunLoops(LoopScene(true, false, true), steps);
    ASSERT_EQ(states.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ExpectState(states[i], want[i], want[i].label);
}

// With a source that does not repeat, the old loop must not ring on under the new
// one's label: a selection while it plays starts the new loop at once.
TEST(DrumManagerScenario, ASelectionWhileALoopThatDoesNotRepeatPlaysIsHeardAtOnce) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    std::ofstream(dir / "loops.json") << LoopScene(false, false, true).dump();
    const std::string wav = (dir / "out.wav").string();
    const std::string script = "frame\nrecord start " + wav +
                               "\ncall /DrumManager DrumManagerScript.Drum1Active\nwait 1.5\n"
                               "call /DrumManager DrumManagerScript.Chord12Active\nwait 0.5\nrecord stop\nquit\n";
    auto run = RunScript(script, dir, {"--scene", (dir / "loops.json").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int rate = 0;
    std::vector<float> left = ReadWavLeft(wav, &rate);
    ASSERT_GT(rate, 0);
    // The script records about 1.5 + 0.5 seconds; the limit leaves a tenth of a second of slack
    // and still covers the last window, which ends at 1.75 s.
    ASSERT_GT(left.size(), static_cast<size_t>(1.9 * rate));
    // Bell1/36 has fallen by 20 dB and more at 1.5 s; the new loop starts at its attack.
    const auto at = [&](double s) { return static_cast<size_t>(s * rate); };
    // The windows are equally long and keep clear of the selection at 1.5 s: one ends 0.05 s
    // before it, the other starts 0.1 s after it. If the old sample rang on it would keep fading,
    // so the second could not reach three times the first, a rise of about 9.5 dB.
    const double before = AudioAnalysis::Rms(left, at(1.3), at(1.45));
    const double after = AudioAnalysis::Rms(left, at(1.6), at(1.75));
    EXPECT_GT(after, 3.0 * before) << "the new loop is heard once it is chosen";
}

}  // namespace
}  // namespace clavis::test

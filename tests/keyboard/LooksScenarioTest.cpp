/*
 * Drives the whole program with text scripts and checks what its screen and settings hold
 * afterwards. A ScriptRun writes the stored settings into its own temporary folder, runs the
 * script there and parses the JSON dump that the script ends with; the tests then look up objects
 * by their scene path and read their components. Runs share nothing, so a restart is played by
 * handing one run's dumped settings to the next. One test compares screenshots instead of a dump.
 * The paths must match the piano scene, so an object renamed or moved there has to be changed here
 * too.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Png.h"

namespace clavis::test {
namespace {

// Paths of the piano scene.
const std::string kKeys = "/Canvas/Keyboard/Viewport/keysPanel";
// The content of the Keyboard panel, which holds the label, pressed colour and scheme dropdowns,
// the zoom slider and the octave and hint switches.
const std::string kLooks = "/Canvas/Panels/Keyboard/Body/Content";
const std::string kManager = "/AppManager";

struct ScriptRun {
    TempDir dir;
    RunResult result;
    nlohmann::json dump;

    // Runs the script with `stored` in the settings file first; the script's last
    // line is a dump that the test then reads.
    explicit ScriptRun(const std::string& script, const nlohmann::json& stored = nlohmann::json::object(),
                       std::vector<std::string> args = {}) {
        // With nothing stored no file is written, so the program starts as on a first run. The
        // stream is a temporary that closes at the end of this statement, so the file is complete
        // before the program reads it.
        if (!stored.empty()) std::ofstream(dir / "settings.json") << stored.dump();
        // The dump is added here, so scripts are passed without a closing newline. It shows the
        // state right after the script's last command; a change that needs a frame to take effect
        // needs "frame" at the end of the script.
        result = RunScript(script + "\ndump " + (dir / "dump.json").string() + "\n", dir, std::move(args));
        // EXPECT and not ASSERT, because ASSERT returns from the function and can't be used in a
        // constructor.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // The false turns exceptions off: text that isn't valid JSON gives a discarded value
        // instead of a throw.
        dump = nlohmann::json::parse(ReadFile(dir / "dump.json"), nullptr, false);
    }
    const nlohmann::json& Object(const std::string& path) const {
        for (const auto& object : dump["objects"])
            if (object["path"] == path) return object;
        // Static, so that the reference returned for a missing path stays valid after the call.
        static const nlohmann::json none;
        ADD_FAILURE() << "no object " << path;
        return none;
    }
    // The component has to be present on the object, since a const json can't add a missing key on
    // lookup.
    const nlohmann::json& Component(const std::string& path, const std::string& type) const { return Object(path)["components"][type]; }
    // A key that was never stored reads as 0, the same as a stored 0. Tests that must tell the two
    // apart use HasSetting.
    int Setting(const std::string& key) const { return dump["settings"].value(key, 0); }
    bool HasSetting(const std::string& key) const { return dump["settings"].contains(key); }
    // Which label groups have any label shown.
    std::set<std::string> ShownGroups() const {
        std::set<std::string> shown;
        // Labels carry their group's name as tag, and other objects with an empty tag are passed
        // over. activeInHierarchy also covers a label hidden through its parent. One visible label
        // is enough to put its group in the set.
        for (const auto& object : dump["objects"])
            if (!object["tag"].get<std::string>().empty() && object["activeInHierarchy"].get<bool>()) shown.insert(object["tag"]);
        return shown;
    }
    // Counts hidden labels too, so it tells what the scene contains and not what is shown.
    int LabelsOf(const std::string& tag) const {
        int count = 0;
        for (const auto& object : dump["objects"]) count += object["tag"] == tag;
        return count;
    }
    std::vector<nlohmann::json> KeyColours() const {
        std::vector<nlohmann::json> colours;
        // The manager lists its keys as paths, from the lowest key up, and the result keeps that
        // order: index 0 is C2, 1 is Cs2 and 4 is E2. A scheme's colours use the same index.
        for (const auto& key : Component(kManager, "AppManagerScript")["keys"]) colours.push_back(Component(key, "Image")["color"]);
        return colours;
    }
};

TEST(KeyLooks, FirstRunShowsNoLabelsAndPaintsNothing) {
    ScriptRun started("frame\nframe");
    EXPECT_TRUE(started.ShownGroups().empty());
    // The 37 keys run from C2 to C5: three octaves of seven white keys and the top C make 22, and
    // four of them are Cs.
    EXPECT_EQ(started.LabelsOf("DoReMi"), 22);
    EXPECT_EQ(started.LabelsOf("OnlyC"), 4);
    // Checked as missing and not as 0: starting the program must not store a choice that nobody
    // made.
    EXPECT_FALSE(started.HasSetting("ColoredKey"));
    EXPECT_FALSE(started.HasSetting("KeyName"));
    // The keys keep the scene's colours: white keys white, black keys their own colour.
    auto colours = started.KeyColours();
    ASSERT_EQ(colours.size(), 37u);
    EXPECT_EQ(colours[0], nlohmann::json({1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(colours[1], started.Component(kKeys + "/Cs2", "KeyScript")["defaultColor"]);
}

TEST(KeyLooks, AStoredSchemePaintsAtStartThroughTheDropdown) {
    ScriptRun run("frame", {{"ColoredKey", 3}});
    EXPECT_EQ(run.Component(kLooks + "/Choices/ColourScheme/ColoredDropdown", "Dropdown")["value"], 3);
    EXPECT_EQ(run.Setting("ColoredKey"), 3);
    auto colours = run.KeyColours();
    auto scheme = run.Component(kManager, "AppManagerScript")["keyColored3"];
    for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(colours[i], scheme[i]) << i;
}

TEST(KeyLooks, StoredValuesPastTheLastOptionShowTheLastOptionAndStoreIt) {
    // Each value lies past its dropdown's end: the schemes stop at 7, the labels at 5 and the
    // pressed colours at 6. The dropdown goes to its last option, and its handler writes that
    // value back over the stored one.
    ScriptRun run("frame", {{"ColoredKey", 12}, {"KeyName", 9}, {"KeyColor", 20}});
    EXPECT_EQ(run.Component(kLooks + "/Choices/ColourScheme/ColoredDropdown", "Dropdown")["value"], 7);
    EXPECT_EQ(run.Component(kLooks + "/Choices/KeyLabels/KeyNameDropdown", "Dropdown")["value"], 5);
    EXPECT_EQ(run.Component(kLooks + "/Choices/PressedColour/KeyColorDropdown", "Dropdown")["value"], 6);
    EXPECT_EQ(run.Setting("ColoredKey"), 7);
    EXPECT_EQ(run.Setting("KeyName"), 5);
    EXPECT_EQ(run.Setting("KeyColor"), 6);
    // The last scheme has a single colour for all keys instead of a list, so the first key is
    // compared with that colour itself.
    EXPECT_EQ(run.KeyColours()[0], run.Component(kManager, "AppManagerScript")["keyColorOnlyPink"]);
    EXPECT_EQ(run.ShownGroups(), (std::set<std::string>{"DoReMi", "CDE2"}));
}

TEST(KeyLooks, LabelLayoutsFollowTheDropdownAndComeBackAfterARestart) {
    struct Case { int option; std::set<std::string> shown; };
    // Each option shows one group of labels, except 0, which shows none, and 5, which shows two
    // together.
    const Case cases[] = {{0, {}}, {1, {"DoReMi"}}, {2, {"CDE1"}}, {3, {"OnlyDo"}}, {4, {"OnlyC"}}, {5, {"DoReMi", "CDE2"}}};
    for (const Case& c : cases) {
        ScriptRun run("frame\ndropdown " + kLooks + "/Choices/KeyLabels/KeyNameDropdown " + std::to_string(c.option) + "\nframe");
        EXPECT_EQ(run.ShownGroups(), c.shown) << c.option;
        EXPECT_EQ(run.Setting("KeyName"), c.option);
        // The restart: a new process in a new folder that knows only the settings the first run
        // left.
        ScriptRun again("frame", run.dump["settings"]);
        EXPECT_EQ(again.ShownGroups(), c.shown) << "after a restart, option " << c.option;
        EXPECT_EQ(again.Component(kLooks + "/Choices/KeyLabels/KeyNameDropdown", "Dropdown")["value"], c.option);
    }
}

TEST(KeyLooks, StoredLabelValuesOutsideTheLayouts) {
    // -1: the dropdown stays at 0 (no change, no handler), the labels stay hidden, -1 stays stored.
    ScriptRun negative("frame", {{"KeyName", -1}});
    EXPECT_TRUE(negative.ShownGroups().empty());
    EXPECT_EQ(negative.Setting("KeyName"), -1);
    // 6: hidden by the start-up's own label pass, then the dropdown shows its last
    // option, 5, whose handler stores 5 and shows its labels.
    ScriptRun six("frame", {{"KeyName", 6}});
    EXPECT_EQ(six.Setting("KeyName"), 5);
    EXPECT_EQ(six.ShownGroups(), (std::set<std::string>{"DoReMi", "CDE2"}));
}

TEST(KeyLooks, ANegativeStoredSchemePaintsNothingAndKeysBehaveAsWithoutOne) {
    ScriptRun run("frame\nframe\ncall " + kKeys + "/C2 KeyScript.SoundPlay", {{"ColoredKey", -2}, {"KeyColor", 1}});
    EXPECT_EQ(run.Setting("ColoredKey"), -2);
    // The blue of KeyColor 1 shows that no scheme is in effect, as a scheme would have given the
    // pressed key its coloredGrey.
    EXPECT_EQ(run.Component(kKeys + "/C2", "Image")["color"], run.Component(kKeys + "/C2", "KeyScript")["blueColor"]);
}

TEST(KeyLooks, SchemesAndPressedColoursFromTheDropdowns) {
    // The pressed colour first: under a scheme its dropdown is disabled.
    ScriptRun run("frame\ndropdown " + kLooks + "/Choices/PressedColour/KeyColorDropdown 4\ndropdown " + kLooks + "/Choices/ColourScheme/ColoredDropdown 1\n"
            "call " + kKeys + "/D2 KeyScript.SoundPlay\ncall " + kKeys + "/E2 KeyScript.SoundPlay\ncall " + kKeys + "/E2 KeyScript.SoundStop");
    auto scheme = run.Component(kManager, "AppManagerScript")["keyColored1"];
    EXPECT_EQ(run.Setting("ColoredKey"), 1);
    EXPECT_EQ(run.Setting("KeyColor"), 4);
    // D2 is still held, so it shows the scheme's pressed grey although pressed colour 4 is stored.
    // E2 was released and has its scheme colour back.
    EXPECT_EQ(run.Component(kKeys + "/D2", "Image")["color"], run.Component(kKeys + "/D2", "KeyScript")["coloredGrey"]);
    EXPECT_EQ(run.Component(kKeys + "/E2", "Image")["color"], scheme[4]);  // E2 is the fifth key
    ScriptRun plain("frame\ndropdown " + kLooks + "/Choices/ColourScheme/ColoredDropdown 1\ndropdown " + kLooks + "/Choices/ColourScheme/ColoredDropdown 0\n"
              "call " + kKeys + "/D2 KeyScript.SoundPlay\ncall " + kKeys + "/D2 KeyScript.SoundStop");
    EXPECT_EQ(plain.Setting("ColoredKey"), 0);
    // Index 1 is Cs2, a black key, which tells the two cases apart: on a first run its image has
    // its own colour, but after a return to scheme 0 it is white. Only a key that is played and
    // released, like D2 below, goes back to its defaultColor.
    EXPECT_EQ(plain.KeyColours()[1], nlohmann::json({1.0, 1.0, 1.0, 1.0}));  // scheme 0 paints white...
    EXPECT_EQ(plain.Component(kKeys + "/D2", "Image")["color"], plain.Component(kKeys + "/D2", "KeyScript")["defaultColor"]);
}

TEST(KeyLooks, ZoomWidensTheKeyboard) {
    ScriptRun wide("frame\nslider " + kLooks + "/Zoom 150");
    // A zoom of 150 moves the panel 150 to the left and makes it 300 wider, twice the slider's
    // value. Going back to 0 must leave no remainder of either.
    EXPECT_EQ(wide.Component(kKeys, "RectTransform")["anchoredPosition"], nlohmann::json({-150.0, 0.0}));
    EXPECT_EQ(wide.Component(kKeys, "RectTransform")["sizeDelta"], nlohmann::json({300.0, 0.0}));
    ScriptRun back("frame\nslider " + kLooks + "/Zoom 150\nslider " + kLooks + "/Zoom 0");
    EXPECT_EQ(back.Component(kKeys, "RectTransform")["anchoredPosition"], nlohmann::json({0.0, 0.0}));
    EXPECT_EQ(back.Component(kKeys, "RectTransform")["sizeDelta"], nlohmann::json({0.0, 0.0}));
}

TEST(KeyLooks, ScreenshotsShowRestingAndPressedKeysAndLabels) {
    // Without its instruments the program opens with an error dialogue, which takes the clicks.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    std::string main = (dir / "main.png").string(), pressed = (dir / "pressed.png").string(), labels = (dir / "labels.png").string();
    std::ofstream(dir / "settings.json") << R"({"KeyColor": 1})";
    // One run takes three pictures: keys at rest, C2 held, and labels shown. A frame before each
    // screenshot draws the latest change, and C2 is released before the third, so that its blue
    // can't be counted as dark label text.
    auto run = RunScript("frame\nframe\nscreenshot " + main + "\ncall " + kKeys + "/C2 KeyScript.SoundPlay\nframe\nscreenshot " + pressed +
                             "\ncall " + kKeys + "/C2 KeyScript.SoundStop\ndropdown " + kLooks + "/Choices/KeyLabels/KeyNameDropdown 1\nframe\nscreenshot " + labels + "\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Png a(main), b(pressed), c(labels);
    ASSERT_TRUE(a.Ok() && b.Ok() && c.Ok());
    // C2 is the leftmost white key; its lower part is free of black keys.
    SDL_Color resting = a.At(20, 600), down = b.At(20, 600);
    EXPECT_GT(Png::Brightness(resting), 220);
    EXPECT_GT(down.b, down.r + 60) << "the pressed key takes the blue of KeyColor 1";
    // With Do Re Mi shown, the bottom of the white key holds dark text somewhere.
    int darkBefore = 0, darkAfter = 0;
    // A box inside the lower part of C2. Dark pixels are counted in both pictures, so an edge or
    // shadow that was there before the labels cancels out, and more than 20 new ones must come
    // from the text.
    for (int y = 560; y < 715; ++y)
        for (int x = 5; x < 50; ++x) {
            darkBefore += Png::Brightness(a.At(x, y)) < 120;
            darkAfter += Png::Brightness(c.At(x, y)) < 120;
        }
    EXPECT_GT(darkAfter, darkBefore + 20);
}


TEST(ShownState, TheScreenShowsWhatIsInEffectFromStartUpAndAfterEachChoice) {
    // Without its instruments the program opens with an error dialogue, which takes the clicks.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    // Only the start of a path: the digit of a mode, 0 to 4, completes it.
    const std::string sustain = "/Canvas/Panels/Sound/Body/Content/Controls/Sustain/Sustain";
    const std::string instruments = "/Canvas/Panels/Instruments/Body/Content/";
    const std::string note = kLooks + "/Choices/PressedColour/SchemeNote";
    auto isOn = [](const ScriptRun& run, const std::string& path) { return run.Component(path, "Toggle")["isOn"].get<bool>(); };

    // Restored at start: the stored sustain mode is marked, a stored scheme notes that
    // it overrides the pressed colour, the first piano is the instrument in effect.
    ScriptRun started("frame\nframe", {{"SustainMode", 3}, {"ColoredKey", 2}, {"MIDI", 1}});
    // Checks all five switches, so a second one left on would fail as well.
    for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(isOn(started, sustain + std::to_string(mode)), mode == 3) << mode;
    EXPECT_TRUE(started.Object(note)["activeInHierarchy"].get<bool>());
    const std::string pressed = kLooks + "/Choices/PressedColour/KeyColorDropdown";
    EXPECT_FALSE(started.Component(pressed, "Dropdown")["interactable"].get<bool>()) << "a scheme ignores the pressed colour";
    EXPECT_TRUE(isOn(started, instruments + "Pianos/Grid/Piano1"));
    EXPECT_TRUE(isOn(started, "/Canvas/TopBar/Midi/Switch")) << "MIDI stored on is shown on";

    // Chosen on the screen: the new choice is marked and the old one no longer.
    ScriptRun chosen("frame\ntap /Canvas/TopBar/Tabs/Instruments\nwait 0.5\ntap " + instruments +
                     "Bells/Grid/Bell2\ntap /Canvas/TopBar/Tabs/Sound\nwait 0.5\ntap " + sustain + "1\n"
                     "call /AppManager AppManagerScript.SustainMode 7\nframe");
    // The tap on Bell2 comes half a second after its tab was tapped, which gives the panel time to
    // open. Choosing it must also clear Piano1, which is on at start.
    EXPECT_TRUE(isOn(chosen, instruments + "Bells/Grid/Bell2"));
    EXPECT_FALSE(isOn(chosen, instruments + "Pianos/Grid/Piano1"));
    EXPECT_EQ(chosen.Setting("SustainMode"), 7);
    // The script taps mode 1 and then sets mode 7 by a call. No switch stands for 7, so the mark
    // on 1 has to go and none may take its place.
    for (int mode = 0; mode < 5; ++mode) EXPECT_FALSE(isOn(chosen, sustain + std::to_string(mode))) << "mode 7 is none of the five";
    EXPECT_FALSE(chosen.Object(note)["activeInHierarchy"].get<bool>()) << "no scheme: the pressed colour is in effect";
    EXPECT_TRUE(chosen.Component(pressed, "Dropdown")["interactable"].get<bool>());
    // This run had nothing stored, so MIDI is off, unlike in the first run.
    EXPECT_FALSE(isOn(chosen, "/Canvas/TopBar/Midi/Switch"));
}

TEST(WhereAmI, OctaveNumbersAndComputerKeysShowAsStoredAndAsSwitched) {
    const std::string where = kLooks + "/Where/";
    const std::string c4 = "/Canvas/Keyboard/Viewport/keysPanel/C4";
    const struct {
        const char* what;
        nlohmann::json stored;
        std::string script;
        const char* c4Letter;
        const char* c4Solfege;
        bool hints;
    } cases[] = {
        {"nothing stored", nlohmann::json::object(), "frame", "C", "Do", false},
        {"both stored on", {{"KeyOctaves", 1}, {"KeyHints", 1}}, "frame", "C4", "Do4", true},
        {"switched on", nlohmann::json::object(),
         "tap /Canvas/TopBar/Tabs/Keyboard\nwait 0.5\ntoggle " + where + "Octaves/OctavesSwitch/Switch on\ntoggle " + where +
             "Hints/HintsSwitch/Switch on\nframe", "C4", "Do4", true},
        {"switched off again", {{"KeyOctaves", 1}, {"KeyHints", 1}},
         "tap /Canvas/TopBar/Tabs/Keyboard\nwait 0.5\ntoggle " + where + "Octaves/OctavesSwitch/Switch off\ntoggle " + where +
             "Hints/HintsSwitch/Switch off\nframe", "C", "Do", false},
    };
    // Every case sets octaves and hints together, so the one flag, hints, gives the expected state
    // of both.
    for (const auto& c : cases) {
        ScriptRun run(c.script, c.stored);
        EXPECT_EQ(run.Component(c4 + "/CDE1", "Text")["text"], c.c4Letter) << c.what;
        EXPECT_EQ(run.Component(c4 + "/DoReMi", "Text")["text"], c.c4Solfege) << c.what;
        // Reads the hint's own active flag. The text inside is there even while the hint is
        // hidden, so the two checks below hold in every case.
        EXPECT_EQ(run.Object(c4 + "/Hint")["active"], c.hints) << c.what;
        EXPECT_EQ(run.Component(c4 + "/Hint/Key", "Text")["text"], "T") << "C4 is played by T";
        EXPECT_EQ(run.Component("/Canvas/Keyboard/Viewport/keysPanel/Cs4/Hint/Key", "Text")["text"], "6");
        EXPECT_EQ(run.Component(where + "Octaves/OctavesSwitch/Switch", "Toggle")["isOn"], c.hints) << c.what << ": the switch shows it";
        // Where nothing was stored, Setting gives 0 for the missing key, which fits the switch
        // being off.
        EXPECT_EQ(run.Setting("KeyOctaves"), c.hints ? 1 : 0) << c.what;
    }
}

TEST(WhereAmI, AKeyPlayedOutsideTheViewPansTheKeyboardToItUnlessAFingerHoldsIt) {
    // Without its instruments the program opens with an error dialogue, which takes the keys.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    const std::string keys = "/Canvas/Keyboard/Viewport/keysPanel";
    auto left = [&](const ScriptRun& run, const std::string& path) { return run.Component(path, "RectTransform")["screenRect"][0].get<float>(); };
    // C5 is reached with RightBracket. The C2 case pans to C5 first, so C2 has to be brought back
    // by its note-on: 90 24 60 is note 36. In the last case the pointer is never lifted, so the
    // keyboard stays put; this also shows that C5 starts outside the view, without which the first
    // case would prove nothing.
    const struct {
        const char* what;
        std::string script;
        const char* key;   // the key that must be in view afterwards, or the one that must not
        bool inView;
    } cases[] = {
        {"C5 by its computer key", "frame\nkey down RightBracket\nframe\nkey up RightBracket\nframe", "C5", true},
        {"C2 by MIDI", "frame\nkey down RightBracket\nframe\nkey up RightBracket\nframe\nmidi 902460\nframe\nmidi 802400\nframe", "C2", true},
        {"C5 while a finger holds a key", "frame\npointer down 180 700\nkey down RightBracket\nframe\nkey up RightBracket\nframe", "C5", false},
    };
    for (const auto& c : cases) {
        // At 360 pixels wide the window can't show all the keys at once. MIDI is stored on, so
        // that the note in the second case is heard.
        ScriptRun run(c.script, {{"MIDI", 1}}, {"--size", "360x800"});
        float x = left(run, keys + "/" + c.key);
        // In view means the whole key, from its left edge to its right, with half a pixel of slack
        // at each side for rounding.
        bool inView = x >= -0.5f && x + run.Component(keys + "/" + c.key, "RectTransform")["screenRect"][2].get<float>() <= 360.5f;
        EXPECT_EQ(inView, c.inView) << c.what << ": " << c.key << " at x " << x;
    }
}

TEST(KeyboardFocus, TabArrowsSpaceAndEnterWorkTheOpenPanelsControlsAndAPressEndsTheFocus) {
    // Without its instruments the program opens with an error dialogue, which takes the keys.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    const std::string levels = "/Canvas/Panels/Sound/Body/Content/Levels/";
    const std::string reverb = "/Canvas/Panels/Sound/Body/Content/Controls/Effects/InstrumentReverb/Switch";
    // Sliders and switches both carry a focused flag, so the caller names the component to read it
    // from.
    auto focused = [](const ScriptRun& run, const std::string& path, const char* type) { return run.Component(path, type)["focused"].get<bool>(); };
    const std::string open = "tap /Canvas/TopBar/Tabs/Sound\nwait 0.5\n";
    // Tab, Tab, Tab: the tempo slider (the panel's third control); Right steps it.
    ScriptRun slider(open + "key down Tab\nkey down Tab\nkey down Tab\nkey down Right\nkey down Right\nframe");
    EXPECT_TRUE(focused(slider, levels + "Tempo", "Slider"));
    EXPECT_EQ(slider.Component(levels + "Tempo", "Slider")["value"], 102.0);
    // The mixer's value has to follow as well, which shows that the arrow key goes through the
    // slider's handler and doesn't only move the handle.
    EXPECT_EQ(slider.dump["mixers"]["AccompanimentMixer"]["DrumBPM"], 102.0) << "as a drag would";
    // Down on a slider steps it down.
    ScriptRun back(open + "key down Tab\nkey down Down\nframe");
    // A single Tab lands on the instrument volume, the panel's first control, so the order of the
    // controls in the scene matters to these scripts.
    EXPECT_LT(back.Component(levels + "InstrumentVolume", "Slider")["value"].get<float>(), 1.0f);
    // Space presses the focused switch (and does not reach the sustain pedal), Enter the next one;
    // a press elsewhere ends the focus.
    ScriptRun space(open + "key down Tab\nkey down Tab\nkey down Tab\nkey down Tab\nkey down Space\nframe\n"
                           "key down Tab\nkey down Return\nframe");
    // Four Tabs reach the reverb switch, one past the tempo slider, and Space turns it on. The
    // fifth Tab moves to the delay switch, which Return turns on; the focus stays there after the
    // press.
    EXPECT_TRUE(space.Component(reverb, "Toggle")["isOn"].get<bool>());
    const std::string delay = "/Canvas/Panels/Sound/Body/Content/Controls/Effects/InstrumentDelay/Switch";
    EXPECT_TRUE(focused(space, delay, "Toggle"));
    EXPECT_TRUE(space.Component(delay, "Toggle")["isOn"].get<bool>());
    // One Tab gives the volume slider the focus, and the frame lets it take effect before the
    // pointer goes down away from the panel's controls.
    ScriptRun pressed(open + "key down Tab\nframe\npointer down 640 700\npointer up 640 700\nframe");
    EXPECT_FALSE(focused(pressed, levels + "InstrumentVolume", "Slider"));
    // Without a focused control the arrows, Space and the letter keys do what they always did: Z plays.
    ScriptRun plain("frame\nkey down Right\nkey down Z\nframe");
    EXPECT_GT(plain.Component("/Canvas/Keyboard/Viewport/keysPanel/C2", "AudioSource")["volume"].get<float>(), 0.5f);
}

}  // namespace
}  // namespace clavis::test

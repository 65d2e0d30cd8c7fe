/*
 * Runs the whole program twice in one temporary directory: the first run sets the velocity curve,
 * the sustain pedal and the transpose from the Keyboard panel, the second reads the controls back.
 * The settings file in that directory carries the choices from one run to the next.
 */
#include <gtest/gtest.h>

#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

const std::string kFeel = "/Canvas/Panels/Keyboard/Body/Content/Feel";

nlohmann::json ComponentAt(const nlohmann::json& dump, const std::string& path, const std::string& type) {
    for (const auto& object : dump["objects"])
        if (object["path"] == path) return object["components"].value(type, nlohmann::json());
    // A missing object gives null, like a missing component, so a wrong path fails the comparison
    // instead of throwing.
    return {};
}

// The Keyboard panel's feel controls store their settings, and a later start shows
// what is stored. Nothing stored: every option off, as the keyboard always was.
TEST(KeyboardFeelScenario, ThePanelsControlsStoreTheOptionsAndShowThemAtTheNextStart) {
    TempDir dir;
    const std::string velocity = kFeel + "/Velocity/VelocityDropdown", pedal = kFeel + "/Pedal/PedalSwitch/Switch",
                      transpose = kFeel + "/Transpose/TransposeSlider";
    // The dump comes before the first control is touched, so it shows the state with nothing
    // stored.
    auto first = RunScript("frame\ndump " + (dir / "before.json").string() + "\ndropdown " + velocity + " 3\ntoggle " + pedal +
                               " on\nslider " + transpose + " -2\nframe\nquit\n",
                           dir);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    auto before = nlohmann::json::parse(ReadFile(dir / "before.json"));
    EXPECT_EQ(ComponentAt(before, velocity, "Dropdown")["value"], 0);
    EXPECT_EQ(ComponentAt(before, pedal, "Toggle")["isOn"], false);
    EXPECT_EQ(ComponentAt(before, transpose, "Slider")["value"], 0.0);
    EXPECT_EQ(StoredSetting(dir / "settings.json", "VelocityCurve"), 3);
    // The switch is stored as a number, 1 for on, while its Toggle reports a boolean.
    EXPECT_EQ(StoredSetting(dir / "settings.json", "SustainPedal"), 1);
    EXPECT_EQ(StoredSetting(dir / "settings.json", "MidiTranspose"), -2);

    auto second = RunScript("frame\ndump " + (dir / "after.json").string() + "\nquit\n", dir);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    auto after = nlohmann::json::parse(ReadFile(dir / "after.json"));
    EXPECT_EQ(ComponentAt(after, velocity, "Dropdown")["value"], 3);
    EXPECT_EQ(ComponentAt(after, pedal, "Toggle")["isOn"], true);
    EXPECT_EQ(ComponentAt(after, transpose, "Slider")["value"], -2.0);
    EXPECT_EQ(StoredSetting(dir / "settings.json", "MidiTranspose"), -2) << "showing it stored nothing else";
}

}  // namespace
}  // namespace clavis::test

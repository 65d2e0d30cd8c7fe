// A second running copy follows what the first stores: its dropdowns, key colours,
// key labels and switches show the other copy's choices without any input.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "settings/SettingKeys.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

const std::string kChoices = "/Canvas/Panels/Keyboard/Body/Content/Choices";
const std::string kFeel = "/Canvas/Panels/Keyboard/Body/Content/Feel";
const std::string kKeys = "/Canvas/Keyboard/Viewport/keysPanel";

TEST(FollowOtherCopy, TheScreenShowsWhatAnotherCopyStored) {
    PianoFixture copy;
    ASSERT_TRUE(copy.engine->LoadScene("scenes/piano.json").Ok());
    copy.Frame();
    copy.Frame();
    ASSERT_TRUE(copy.engine->Settings().Watching());
    Color white = copy.Face(kKeys + "/C2");
    auto dropdown = [&](const std::string& path) { return copy.Object(path).GetComponent<Dropdown>()->GetValue(); };
    auto on = [&](const std::string& path) { return copy.Object(path).GetComponent<Toggle>()->IsOn(); };
    ASSERT_EQ(dropdown(kChoices + "/ColourScheme/ColoredDropdown"), 0);
    ASSERT_FALSE(on("/Canvas/Panels/Keyboard/Body/Content/Feel/Pedal/PedalSwitch/Switch"));

    // The other copy: its own store on the same file.
    SettingsStore other(copy.engine->Settings().File());
    ASSERT_TRUE(other.SetInt(SettingKeys::kColoredKey, 4).Ok());  // all keys red
    ASSERT_TRUE(other.SetInt(SettingKeys::kKeyName, 2).Ok());
    ASSERT_TRUE(other.SetInt(SettingKeys::kKeyColor, 3).Ok());
    ASSERT_TRUE(other.SetInt(SettingKeys::kVelocityCurve, 2).Ok());
    ASSERT_TRUE(other.SetInt(SettingKeys::kMidiTranspose, -1).Ok());
    ASSERT_TRUE(other.SetInt(SettingKeys::kSustainPedal, 1).Ok());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dropdown(kChoices + "/ColourScheme/ColoredDropdown") != 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        copy.Frame();  // a frame runs what the watcher posted
    }
    copy.Frame();
    EXPECT_EQ(dropdown(kChoices + "/ColourScheme/ColoredDropdown"), 4);
    EXPECT_EQ(dropdown(kChoices + "/KeyLabels/KeyNameDropdown"), 2);
    EXPECT_EQ(dropdown(kChoices + "/PressedColour/KeyColorDropdown"), 3);
    EXPECT_EQ(dropdown(kFeel + "/Velocity/VelocityDropdown"), 2);
    EXPECT_EQ(copy.Object(kFeel + "/Transpose/TransposeSlider").GetComponent<Slider>()->GetValue(), -1.0f);
    EXPECT_TRUE(on(kFeel + "/Pedal/PedalSwitch/Switch"));
    Color red = copy.Face(kKeys + "/C2");
    EXPECT_NE(red, white) << "the keys take the other copy's scheme";
    EXPECT_GT(red.r, red.g + 0.3f);
    int cde1Shown = 0;
    for (GameObject* label : copy.engine->GetScene().FindObjectsWithTag("CDE1")) cde1Shown += label->ActiveInHierarchy();
    EXPECT_GT(cde1Shown, 0) << "the labels the other copy chose are shown";
    // Following wrote nothing back: the file holds exactly what the other copy stored.
    other.CheckForChanges();
    EXPECT_EQ(other.FileValues(), copy.engine->Settings().AllValues());
}

}  // namespace
}  // namespace clavis::test

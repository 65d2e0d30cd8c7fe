/*
 * Drives controls by path through UiDriver and checks what reaches them. Bound operations write to
 * the Recorder on "/Log", and Take() returns and empties that list, so each check sees only the
 * calls since the last one. The tests cover taps at an object's centre, requests that must fail
 * with a telling message, and the scene dump after the driver has changed some controls.
 */
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/core/SceneDumper.h"

namespace clavis::test {
namespace {

using V = std::vector<std::string>;

std::string DriverScene() {
    // Makes a 100 by 50 object with its corner at (x, 100). The component text follows a comma, so
    // it must not be empty.
    auto box = [](const std::string& name, int x, const std::string& components) {
        return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
            "pivot": [0, 0], "anchoredPosition": [)" + std::to_string(x) + R"(, 100], "sizeDelta": [100, 50]}, )" + components + "]}";
    };
    // Cover has the same place as Covered and comes later among the siblings, so it lies on top.
    // The label's raw string needs its own delimiter because its text contains a parenthesis
    // followed by a quote, which would end a plain one.
    return CanvasScene(
        box("Button", 0, R"({"type": "Image"}, {"type": "Button", "onClick": [{"target": "/Log", "method": "Recorder.Click"}]})") + "," +
        box("Covered", 200, R"({"type": "Image"}, {"type": "Button", "onClick": [{"target": "/Log", "method": "Recorder.Click"}]})") + "," +
        box("Cover", 200, R"({"type": "Image", "color": [1, 0, 0, 0.5]})") + "," +
        box("Slider", 400, R"({"type": "Slider", "maxValue": 10, "interactable": false})") + "," +
        box("Toggle", 600, R"({"type": "Image"}, {"type": "Toggle", "onOn": [{"target": "/Log", "method": "Recorder.On"}]})") + "," +
        box("Drop", 800, R"({"type": "Image"}, {"type": "Dropdown", "options": ["a", "b"], "value": 1})") + "," +
        box("Hidden", 1000, R"({"type": "Image"}, {"type": "Button"})") + "," +
        box("Label", 1100, R"json({"type": "Text", "text": "Piano 1 Active (Phantom Piano)"})json"));
}

TEST(UiDriver, TapsWhatLiesOnTopAtTheCentre) {
    UiTestScene t;
    t.Load(DriverScene());
    EXPECT_TRUE(t.driver.Tap("/Canvas/Button").Ok());
    EXPECT_EQ(t.Take(), V{"Log.Click"});
    // A finger would hit the cover, and so does the driver.
    EXPECT_TRUE(t.driver.Tap("/Canvas/Covered").Ok());
    // The tap succeeds although no operation ran: Ok doesn't mean that the named object got the
    // click.
    EXPECT_EQ(t.Take(), V{});
    auto center = t.driver.CenterOf("/Canvas/Button");
    ASSERT_TRUE(center.Ok());
    // The corner (0, 100) plus half of 100 by 50 gives (50, 125).
    EXPECT_EQ(*center, (Vec2{50, 125}));
}

TEST(UiDriver, RefusesWhatAUserCouldNotDo) {
    UiTestScene t;
    t.Load(DriverScene());
    t.At("/Canvas/Hidden").SetActive(false);
    // The driver calls run while this array is being filled, in row order; the loop below only
    // looks at the stored results.
    const struct {
        Status status;
        const char* message;
    } cases[] = {
        {t.driver.Tap("/Canvas/Nothing"), "no object at path \"/Canvas/Nothing\""},
        {t.driver.Tap("/Canvas/Hidden"), "/Canvas/Hidden is not active"},
        {t.driver.Tap("/Log"), "/Log is not under a Canvas"},
        {t.driver.SetSlider("/Canvas/Button", 1), "/Canvas/Button has no enabled Slider"},
        {t.driver.SetSlider("/Canvas/Slider", 1), "/Canvas/Slider: the Slider is not interactable"},
        {t.driver.ChooseDropdown("/Canvas/Drop", 2), "options 0 to 1, not 2"},
        {t.driver.ChooseDropdown("/Canvas/Drop", -1), "options 0 to 1, not -1"},
        {t.driver.SetToggle("/Canvas/Drop", true), "has no enabled Toggle"},
        {t.driver.TypeText("/Canvas/Button", "x"), "has no enabled InputField"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.status.Ok()) << c.message;
        // Looks for a part of the message, so a row may leave out the path or other wording around
        // it.
        EXPECT_NE(c.status.Message().find(c.message), std::string::npos) << c.status.Message();
    }
    // A refused request must not have run a bound operation on the way.
    EXPECT_EQ(t.Take(), V{});
}

TEST(UiDriver, TheDumpShowsTheControlsState) {
    UiTestScene t;
    t.Load(DriverScene());
    ASSERT_TRUE(t.driver.SetToggle("/Canvas/Toggle", true).Ok());
    // The scene loads this dropdown with value 1, so the 0 expected below shows that the dump
    // reads the live state, not the loaded text.
    ASSERT_TRUE(t.driver.ChooseDropdown("/Canvas/Drop", 0).Ok());
    nlohmann::json dump = DumpObjects(t.scene);
    auto find = [&](const std::string& path) {
        for (const auto& object : dump)
            if (object["path"] == path) return object["components"];
        // For an unknown path the null value turns the lookups below into nulls, so the comparison
        // fails instead of throwing.
        return nlohmann::json();
    };
    EXPECT_EQ(find("/Canvas/Cover")["Image"]["color"], nlohmann::json::parse("[1.0, 0.0, 0.0, 0.5]"));
    EXPECT_EQ(find("/Canvas/Label")["Text"]["text"], "Piano 1 Active (Phantom Piano)");
    EXPECT_EQ(find("/Canvas/Button")["RectTransform"]["anchoredPosition"], nlohmann::json::parse("[0.0, 100.0]"));
    EXPECT_EQ(find("/Canvas/Button")["RectTransform"]["sizeDelta"], nlohmann::json::parse("[100.0, 50.0]"));
    EXPECT_EQ(find("/Canvas/Slider")["Slider"]["value"], 0.0);
    EXPECT_EQ(find("/Canvas/Slider")["Slider"]["maxValue"], 10.0);
    EXPECT_EQ(find("/Canvas/Drop")["Dropdown"]["value"], 0);
    EXPECT_EQ(find("/Canvas/Drop")["Dropdown"]["options"], nlohmann::json::parse(R"(["a", "b"])"));
    EXPECT_EQ(find("/Canvas/Toggle")["Toggle"]["isOn"], true);
    EXPECT_EQ(find("/Canvas/Toggle")["Toggle"]["onOn"][0]["method"], "Recorder.On");
}

}  // namespace
}  // namespace clavis::test

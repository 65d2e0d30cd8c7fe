/*
 * Checks a dropdown built from JSON through its value, caption, change handler and pop-up list.
 * Every scene comes from one builder that takes the starting value and the number of options, and
 * a Recorder on the dropdown logs the value seen when the handler runs. Values are set directly,
 * through the test driver and by pointer presses on the list. The list hangs under the canvas
 * rather than under the dropdown, so closing it and removing its objects are checked separately.
 */
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"

namespace clavis::test {
namespace {

using V = std::vector<std::string>;

// The value is written as given, even beyond the last option, which lets a test load a bad file. A
// count of 0 gives an empty options array.
std::string DropdownScene(int value, int optionCount) {
    std::string options;
    for (int i = 0; i < optionCount; ++i) options += (i ? ", " : "") + std::string("\"Option ") + std::to_string(i) + "\"";
    return CanvasScene(R"({"name": "Drop", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [100, 100], "sizeDelta": [300, 40]},
        {"type": "Image"}, {"type": "Recorder", "dropdown": "/Canvas/Drop"},
        {"type": "Dropdown", "options": [)" + options + R"(], "value": )" + std::to_string(value) + R"(, "captionText": "/Canvas/Drop/Caption",
         "itemHeight": 40, "onValueChanged": [{"target": "/Canvas/Drop", "method": "Recorder.Changed"}]}],
      "children": [{"name": "Caption", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                                      {"type": "Text"}]}]})");
}

TEST(Dropdown, ValueRuleClampsAndNotifiesOnlyOnAChange) {
    // The value is clamped to 0..options - 1 and only then compared with the current one. With six
    // options, 6 becomes 5 and notifies from 0, while 99 also becomes 5 and is silent from 5.
    const struct {
        int options;
        int current;
        int set;
        int value;
        bool notifies;
    } cases[] = {
        {6, 0, 0, 0, false},  {6, 0, 3, 3, true},   {6, 3, 3, 3, false},  {6, 0, 5, 5, true},
        {6, 0, 6, 5, true},   // past the last option: the last, and a change
        {6, 5, 99, 5, false}, // past the last while on the last: no change
        {6, 2, -1, 0, true},  {6, 0, -7, 0, false}, {8, 0, 7, 7, true}, {8, 0, 8, 7, true},
        {1, 0, 3, 0, false},  {0, 0, 4, 0, false},  // no options: always 0
    };
    for (const auto& c : cases) {
        UiTestScene t;
        t.Load(DropdownScene(c.current, c.options));
        auto& drop = t.Get<Dropdown>("/Canvas/Drop");
        // Drops anything logged during loading, so the check below sees only what SetValue causes.
        t.Take();
        drop.SetValue(c.set);
        EXPECT_EQ(drop.GetValue(), c.value) << c.options << " options, " << c.current << " → " << c.set;
        // The handler runs after the value is set: it sees the new one.
        EXPECT_EQ(t.Take(), c.notifies ? V{"Drop.Changed=" + std::to_string(c.value)} : V{}) << c.options << " options, " << c.current << " → " << c.set;
        if (c.options > 0) {
            EXPECT_EQ(t.Get<Text>("/Canvas/Drop/Caption").GetText(), "Option " + std::to_string(c.value));
        }
    }
}

TEST(Dropdown, SetValueWithoutNotifyClampsQuietly) {
    UiTestScene t;
    t.Load(DropdownScene(0, 4));
    auto& drop = t.Get<Dropdown>("/Canvas/Drop");
    drop.SetValueWithoutNotify(9);
    EXPECT_EQ(drop.GetValue(), 3);
    EXPECT_EQ(t.Get<Text>("/Canvas/Drop/Caption").GetText(), "Option 3");
    EXPECT_EQ(t.Take(), V{});
}

TEST(Dropdown, AValueOutsideTheOptionsInTheFileIsClampedQuietly) {
    UiTestScene t;
    t.Load(DropdownScene(12, 6));
    EXPECT_EQ(t.Get<Dropdown>("/Canvas/Drop").GetValue(), 5);
    EXPECT_EQ(t.Get<Text>("/Canvas/Drop/Caption").GetText(), "Option 5");
    EXPECT_EQ(t.Take(), V{});
}

TEST(Dropdown, TheListOpensChoosesAndCloses) {
    UiTestScene t;
    t.Load(DropdownScene(1, 6));
    auto& drop = t.Get<Dropdown>("/Canvas/Drop");
    ASSERT_TRUE(t.driver.Tap("/Canvas/Drop").Ok());
    ASSERT_TRUE(drop.IsOpen());
    // The list starts 4 below the dropdown (y 144); items are 40 high after a margin of 6.
    GameObject* list = t.scene.FindByPath("/Canvas/DropdownList");
    // The list is expected under the canvas with one child per option.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Children().size(), 6u);
    // The sum is y 290, the middle of the item at index 3, which spans 270..310.
    t.events.PointerDown(0, 200, 144 + 6 + 3 * 40 + 20);
    t.events.PointerUp(0, 200, 144 + 6 + 3 * 40 + 20);
    EXPECT_FALSE(drop.IsOpen());
    EXPECT_EQ(drop.GetValue(), 3);
    EXPECT_EQ(t.Take(), V{"Drop.Changed=3"});
    t.Frame();  // the list's objects go at the end of the frame
    EXPECT_EQ(t.scene.FindByPath("/Canvas/DropdownList"), nullptr);

    // Choosing the option that is already chosen does nothing but close the list.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Drop").Ok());
    t.events.PointerDown(0, 200, 144 + 6 + 3 * 40 + 20);
    t.events.PointerUp(0, 200, 144 + 6 + 3 * 40 + 20);
    EXPECT_FALSE(drop.IsOpen());
    EXPECT_EQ(t.Take(), V{});

    // A press outside closes it and keeps the value.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Drop").Ok());
    // This point is clear of both the dropdown, which ends at x 400, and its list.
    t.events.PointerDown(0, 1000, 600);
    t.events.PointerUp(0, 1000, 600);
    EXPECT_FALSE(drop.IsOpen());
    EXPECT_EQ(drop.GetValue(), 3);

    // The dropdown itself toggles it.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Drop").Ok());
    // If the press closed the list as an outside press and the tap then opened it again, the list
    // would still be open here.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Drop").Ok());
    EXPECT_FALSE(drop.IsOpen());
    EXPECT_EQ(t.Take(), V{});
}

TEST(Dropdown, OpensAboveWhenThereIsNoRoomBelow) {
    UiTestScene t;
    t.Load(DropdownScene(0, 8));
    // Opening below would start at y 644, and eight items of 40 add 320 more, past 960.
    t.Get<RectTransform>("/Canvas/Drop").SetAnchoredPosition({100, 600});
    t.Get<Dropdown>("/Canvas/Drop").Open();
    Rect list = t.Get<RectTransform>("/Canvas/DropdownList").GetWorldRect();
    // y grows downwards, so the list must end at or above the dropdown's top edge at 600 and still
    // begin on the canvas.
    EXPECT_LE(list.Bottom(), 600);
    EXPECT_GE(list.y, 0);
}

TEST(Dropdown, ChoosingThroughTheDriverNotifiesAndRefusesMissingOptions) {
    UiTestScene t;
    t.Load(DropdownScene(0, 7));
    EXPECT_TRUE(t.driver.ChooseDropdown("/Canvas/Drop", 4).Ok());
    EXPECT_EQ(t.Take(), V{"Drop.Changed=4"});
    // Seven options have indices 0 to 6. SetValue would clamp 7 to the last one, but the driver
    // must refuse it, name the valid range and leave the value at 4.
    Status status = t.driver.ChooseDropdown("/Canvas/Drop", 7);
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.Message().find("0 to 6"), std::string::npos) << status.Message();
    EXPECT_EQ(t.Get<Dropdown>("/Canvas/Drop").GetValue(), 4);
}

TEST(Dropdown, DeactivatingClosesTheList) {
    UiTestScene t;
    t.Load(DropdownScene(0, 3));
    auto& drop = t.Get<Dropdown>("/Canvas/Drop");
    drop.Open();
    t.At("/Canvas/Drop").SetActive(false);
    EXPECT_FALSE(drop.IsOpen());
    // The list is not a child of the dropdown, so deactivation does not reach it through the
    // hierarchy; the dropdown has to hide it itself. No frame has run, so the object can still be
    // looked up.
    EXPECT_FALSE(t.At("/Canvas/DropdownList").ActiveInHierarchy());
}

}  // namespace
}  // namespace clavis::test

// Buttons, sliders, toggles and hit-testing, each by its behaviour table.
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace clavis::test {
namespace {

using V = std::vector<std::string>;

// Anchors and pivot at zero make x and y the offset from the parent's corner, so nested boxes add
// up. The components text is spliced in after the RectTransform, and the comma or the children
// list is left out when its argument is empty, which keeps the JSON valid. Nothing is escaped, so
// names must not contain quotes.
std::string Box(const std::string& name, float x, float y, float w, float h, const std::string& components, const std::string& children = "") {
    std::string o = R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "anchoredPosition": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(], "sizeDelta": [)" +
                    std::to_string(w) + ", " + std::to_string(h) + "]}" + (components.empty() ? "" : ", " + components) + "]";
    if (!children.empty()) o += R"(, "children": [)" + children + "]";
    return o + "}";
}

// ---- Button -------------------------------------------------------------------------

std::string ButtonScene() {
    // A button (100..300 x 100..200) inside a scroll view, so drags can take the press away.
    return CanvasScene(Box("View", 0, 0, 1280, 720, R"({"type": "ScrollRect", "content": "/Canvas/View/Content"})",
                           Box("Content", 0, 0, 2000, 720, R"({"type": "Image"})",
                               Box("Button", 100, 100, 200, 100,
                                   R"({"type": "Image"}, {"type": "Button", "targetGraphic": "/Canvas/View/Content/Button",
                                       "onClick": [{"target": "/Log", "method": "Recorder.Click"}]})"))));
}

struct ButtonCase {
    const char* what;
    // The letters stand for PointerDown, PointerMove, PointerUp and CancelAll. A cancel still
    // carries a point, but it is ignored.
    std::vector<std::pair<char, Vec2>> steps;  // d, m, u, c
    bool clicks;
};

TEST(Button, ClicksOnlyWhenReleasedOverIt) {
    // The button covers 100..300 by 100..200, so the first two points and farOn lie on it, while
    // off misses it at y 400.
    const Vec2 on{150, 150}, onOtherSide{250, 180}, off{150, 400}, farOn{160, 152};
    const ButtonCase cases[] = {
        {"down and up over it", {{'d', on}, {'u', on}}, true},
        {"a small wobble is still a click", {{'d', on}, {'m', farOn}, {'u', farOn}}, true},
        {"up after sliding off", {{'d', on}, {'m', off}, {'u', off}}, false},
        {"slid off and back on", {{'d', on}, {'m', off}, {'m', onOtherSide}, {'u', onOtherSide}}, true},
        {"focus lost while pressed", {{'d', on}, {'c', on}, {'u', on}}, false},
        {"down elsewhere, up over it", {{'d', off}, {'m', on}, {'u', on}}, false},
    };
    // Each case loads its own scene, so no press or recorded call carries over to the next one.
    for (const auto& c : cases) {
        UiTestScene t;
        t.Load(ButtonScene());
        t.events.dragThreshold = 1000;  // these cases are about the press alone
        for (auto [action, p] : c.steps) {
                if (action == 'd') t.events.PointerDown(0, p.x, p.y);
            if (action == 'm') t.events.PointerMove(0, p.x, p.y);
            if (action == 'u') t.events.PointerUp(0, p.x, p.y);
            if (action == 'c') t.events.CancelAll();
        }
        // Comparing the whole list also catches a click that is reported twice.
        EXPECT_EQ(t.Take(), c.clicks ? V{"Log.Click"} : V{}) << c.what;
    }
}

TEST(Button, SlidingBackOnShowsPressedAgainAndClicks) {
    UiTestScene t;
    t.Load(ButtonScene());
    // The slide below covers 250 units. With a smaller threshold the scroll view could take it
    // over as a drag, and the press would not come back.
    t.events.dragThreshold = 1000;
    auto& button = t.Get<Button>("/Canvas/View/Content/Button");
    // Image and Button sit on the same object, and targetGraphic names that object, so this is the
    // image the button tints.
    auto& face = t.Get<Image>("/Canvas/View/Content/Button");
    t.events.PointerDown(0, 150, 150);
    EXPECT_TRUE(button.IsPressed());
    EXPECT_NE(face.GetTint(), Color::White());
    t.events.PointerMove(0, 150, 400);
    EXPECT_FALSE(button.IsPressed());
    t.events.PointerMove(0, 160, 160);
    EXPECT_TRUE(button.IsPressed());
    t.events.PointerUp(0, 160, 160);
    EXPECT_EQ(t.Take(), V{"Log.Click"});
    EXPECT_EQ(face.GetColor(), Color::White());  // the tint never touches the data colour
}

TEST(Button, ADragOfTheViewAboveCancelsThePress) {
    UiTestScene t;
    t.Load(ButtonScene());
    t.events.PointerDown(0, 150, 150);
    t.events.PointerMove(0, 120, 150);  // 30 px: past the drag threshold
    // The pointer is back on the button before the release, so only the drag that already began
    // can explain the missing click. With the threshold raised, the same return would click, as
    // the case table above shows.
    t.events.PointerMove(0, 150, 150);
    t.events.PointerUp(0, 150, 150);
    EXPECT_EQ(t.Take(), V{});
}

TEST(Button, NotInteractableDoesNothingAndLooksDisabled) {
    UiTestScene t;
    t.Load(ButtonScene());
    auto& button = t.Get<Button>("/Canvas/View/Content/Button");
    button.SetInteractable(false);
    // The disabled look is checked through the tint's alpha, which must drop as soon as the flag
    // changes, with no frame in between.
    EXPECT_LT(t.Get<Image>("/Canvas/View/Content/Button").GetTint().a, 1.0f);
    t.events.PointerDown(0, 150, 150);
    t.events.PointerUp(0, 150, 150);
    // A direct call skips the pointer path, so Click itself has to refuse while the button is not
    // interactable.
    button.Click();
    EXPECT_EQ(t.Take(), V{});
}

TEST(Button, ListenersRunAfterTheDataBinding) {
    UiTestScene t;
    t.Load(ButtonScene());
    auto& button = t.Get<Button>("/Canvas/View/Content/Button");
    // The listener appends to the same log the Recorder writes to, so a single list shows the
    // order of the two.
    button.AddListener([&] { t.log.calls.push_back("listener"); });
    ASSERT_TRUE(t.driver.Tap("/Canvas/View/Content/Button").Ok());
    EXPECT_EQ(t.Take(), (V{"Log.Click", "listener"}));
}

// ---- Slider -------------------------------------------------------------------------

std::string SliderScene(const std::string& extra = "") {
    // Track 100..500: the handle's parent.
    return CanvasScene(Box("Slider", 80, 100, 440, 40,
                           R"json({"type": "Image"}, {"type": "Slider", "minValue": 60, "maxValue": 180, "value": 120,
                               "fillRect": "/Canvas/Slider/Track/Fill", "handleRect": "/Canvas/Slider/Track/Handle",
                               "valueText": "/Canvas/Slider/Value", "valueFormat": "{value} BPM ({percent}%)",
                               "onValueChanged": [{"target": "/Log", "method": "Recorder.Changed"}])json" + extra + "}",
                           Box("Track", 20, 16, 400, 8, "",
                               R"({"name": "Fill", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0],
                                                     "sizeDelta": [0, 0]}, {"type": "Image"}]},)" + Box("Handle", 0, 0, 20, 20, R"({"type": "Image"})")) +
                               "," + Box("Value", 0, -30, 200, 30, R"({"type": "Text"})")));
}

// The track runs from x 100 to 500 and the values from 60 to 180, so the value is 60 + (x - 100) /
// 400 * 120. For x = 201 that gives 90.3, and for x = 300 it gives 120.
TEST(Slider, PointerDownJumpsAndDragFollowsWithinTheRange) {
    UiTestScene t;
    t.Load(SliderScene());
    auto& slider = t.Get<Slider>("/Canvas/Slider");
    struct Step {
        char action;
        float x;
        float value;
        bool notifies;
    };
    // The steps share one slider and depend on their order. The second move to 201 is silent
    // because the value is already 90.3, and the release at 300 notifies because it applies its
    // own position after the move to 0 had left 60.
    const Step steps[] = {
        {'d', 200, 90, true},    // a quarter of the track
        {'m', 201, 90.3f, true}, // no drag threshold for a slider
        {'m', 201, 90.3f, false},
        {'m', 700, 180, true},   // past the right end: clamped
        {'m', 900, 180, false},
        {'m', 0, 60, true},      // past the left end
        {'u', 300, 120, true},
        {'m', 400, 120, false},  // released: moving no longer drags
    };
    for (const auto& s : steps) {
        if (s.action == 'd') t.events.PointerDown(0, s.x, 120);
        if (s.action == 'm') t.events.PointerMove(0, s.x, 120);
        if (s.action == 'u') t.events.PointerUp(0, s.x, 120);
        EXPECT_NEAR(slider.GetValue(), s.value, 1e-3) << s.action << " " << s.x;
        // Take is expected to give only the calls since the previous Take, so each step is judged
        // alone.
        EXPECT_EQ(t.Take(), s.notifies ? V{"Log.Changed"} : V{}) << s.action << " " << s.x;
    }
}

TEST(Slider, SetValueClampsAndNotifiesOnlyOnChange) {
    UiTestScene t;
    t.Load(SliderScene());
    auto& slider = t.Get<Slider>("/Canvas/Slider");
    // The rows run in sequence from the loaded value 120. Change is judged after clamping: 181
    // becomes 180, which the row before already set, so it stays silent.
    const struct {
        float set;
        float value;
        bool notifies;
    } cases[] = {{120, 120, false}, {150, 150, true}, {150, 150, false}, {1000, 180, true}, {181, 180, false}, {-5, 60, true}, {60, 60, false}};
    for (const auto& c : cases) {
        slider.SetValue(c.set);
        EXPECT_FLOAT_EQ(slider.GetValue(), c.value) << c.set;
        EXPECT_EQ(t.Take(), c.notifies ? V{"Log.Changed"} : V{}) << c.set;
    }
    // The value really moves, from 60 to 100, so the empty log is due to the quiet setter and not
    // to an unchanged value.
    slider.SetValueWithoutNotify(100);
    EXPECT_FLOAT_EQ(slider.GetValue(), 100);
    EXPECT_EQ(t.Take(), V{});
}

TEST(Slider, FillHandleAndValueTextFollowTheValue) {
    UiTestScene t;
    // The extra text goes inside the Slider component just before its closing brace, so it has to
    // begin with a comma.
    t.Load(SliderScene(R"(, "wholeNumbers": true)"));
    auto& slider = t.Get<Slider>("/Canvas/Slider");
    // 89.6 rounds to 90, and (90 - 60) / 120 = 0.25. A quarter of the 400-wide track makes the
    // fill 100 wide, puts the handle's left edge at 100 + 100 = 200 and gives 25 percent in the
    // text.
    slider.SetValue(89.6f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 90);  // whole numbers
    // The fill's y of 116 is the slider's 100 plus the track's offset of 16.
    EXPECT_EQ(t.Get<RectTransform>("/Canvas/Slider/Track/Fill").GetWorldRect(), (Rect{100, 116, 100, 8}));
    EXPECT_FLOAT_EQ(t.Get<RectTransform>("/Canvas/Slider/Track/Handle").GetWorldRect().x, 200);
    EXPECT_EQ(t.Get<Text>("/Canvas/Slider/Value").GetText(), "90 BPM (25%)");
}

TEST(Slider, AValueOutsideTheRangeInTheFileIsClampedQuietly) {
    UiTestScene t;
    // The value 0 lies just below the minimum of 0.0001, so loading has to lift it without running
    // the binding.
    t.Load(CanvasScene(Box("S", 0, 0, 100, 20, R"({"type": "Slider", "minValue": 0.0001, "maxValue": 1, "value": 0,
        "onValueChanged": [{"target": "/Log", "method": "Recorder.Changed"}]})")));
    EXPECT_FLOAT_EQ(t.Get<Slider>("/Canvas/S").GetValue(), 0.0001f);
    EXPECT_EQ(t.Take(), V{});
}

// ---- Toggle -------------------------------------------------------------------------

std::string Toggle(const std::string& name, float x, bool on, const std::string& extra = "") {
    // The bindings hold absolute paths, so a toggle made here must sit directly under the canvas.
    std::string path = "/Canvas/" + name;
    // The Recorder is on the toggle itself, so its calls are logged under the toggle's own name,
    // as in "A.On", and several toggles can be told apart. The checkmark is no raycast target, so
    // a hit on that corner goes to the toggle's Image.
    return Box(name, x, 100, 80, 40,
               R"({"type": "Image"}, {"type": "Recorder"}, {"type": "Toggle", "isOn": )" + std::string(on ? "true" : "false") +
                   R"(, "checkmark": ")" + path + R"(/Check", "onOn": [{"target": ")" + path + R"(", "method": "Recorder.On"}],
                   "onOff": [{"target": ")" + path + R"(", "method": "Recorder.Off"}])" + extra + "}",
               Box("Check", 0, 0, 10, 10, R"({"type": "Image", "raycastTarget": false})"));
}

TEST(Toggle, EachDirectionRunsItsOwnBinding) {
    UiTestScene t;
    t.Load(CanvasScene(Toggle("T", 100, false)));
    // The helper function Toggle above hides the component type of the same name, hence the
    // qualified clavis::Toggle.
    auto& toggle = t.Get<clavis::Toggle>("/Canvas/T");
    // The checkmark must already match isOn after loading, before any change has happened.
    EXPECT_FALSE(t.At("/Canvas/T/Check").ActiveSelf());
    // Each row starts from the state the row before left. Setting the state it already has gives
    // an empty list, and the last row turns the toggle off from on without a call.
    const struct {
        const char* how;
        bool isOn;
        V calls;
    } steps[] = {{"tap", true, {"T.On"}}, {"tap", false, {"T.Off"}}, {"set on", true, {"T.On"}}, {"set on", true, {}},
                 {"set off", false, {"T.Off"}}, {"set off", false, {}}, {"flip", true, {"T.On"}}, {"quiet off", false, {}}};
    for (const auto& s : steps) {
        std::string how = s.how;
        if (how == "tap") {
            ASSERT_TRUE(t.driver.Tap("/Canvas/T").Ok());
        }
        if (how == "set on") toggle.SetIsOn(true);
        if (how == "set off") toggle.SetIsOn(false);
        // Flip is called by its name through the registry, not as a C++ method.
        if (how == "flip") t.registry.Call(toggle, "Flip");
        if (how == "quiet off") toggle.SetIsOnWithoutNotify(false);
        EXPECT_EQ(toggle.IsOn(), s.isOn) << how;
        EXPECT_EQ(t.At("/Canvas/T/Check").ActiveSelf(), s.isOn) << how;
        EXPECT_EQ(t.Take(), s.calls) << how;
    }
}

TEST(Toggle, AGroupKeepsOneOnAndTurnsTheOthersOffFirst) {
    UiTestScene t;
    const std::string group = R"(, "group": "tabs")";
    // The three grouped toggles all start off, so the first tap on A has no other toggle to turn
    // off and gives a single call.
    t.Load(CanvasScene(Toggle("A", 100, false, group) + "," + Toggle("B", 200, false, group) + "," + Toggle("C", 300, false, group) + "," +
                       Toggle("Lone", 400, true)));
    ASSERT_TRUE(t.driver.Tap("/Canvas/A").Ok());
    EXPECT_EQ(t.Take(), V{"A.On"});
    ASSERT_TRUE(t.driver.Tap("/Canvas/B").Ok());
    // The order matters: the old toggle's handler runs before the new one's, so handlers that hide
    // one page and show another do not end with the wrong one showing.
    EXPECT_EQ(t.Take(), (V{"A.Off", "B.On"}));
    ASSERT_TRUE(t.driver.SetToggle("/Canvas/C", true).Ok());
    EXPECT_EQ(t.Take(), (V{"B.Off", "C.On"}));
    // allowSwitchOff (the default): a tap on the one that is on turns it off.
    ASSERT_TRUE(t.driver.Tap("/Canvas/C").Ok());
    EXPECT_EQ(t.Take(), V{"C.Off"});
    EXPECT_TRUE(t.Get<clavis::Toggle>("/Canvas/Lone").IsOn());  // not in the group
}

TEST(Toggle, AGroupWithoutSwitchOffStaysOn) {
    UiTestScene t;
    const std::string group = R"(, "group": "radio", "allowSwitchOff": false)";
    t.Load(CanvasScene(Toggle("A", 100, true, group) + "," + Toggle("B", 200, false, group)));
    // A is the only one on, so neither a tap nor a direct set may turn it off. Both requests still
    // report Ok, and the log stays empty rather than showing an off and on pair.
    ASSERT_TRUE(t.driver.Tap("/Canvas/A").Ok());
    ASSERT_TRUE(t.driver.SetToggle("/Canvas/A", false).Ok());
    EXPECT_EQ(t.Take(), V{});
    EXPECT_TRUE(t.Get<clavis::Toggle>("/Canvas/A").IsOn());
    ASSERT_TRUE(t.driver.Tap("/Canvas/B").Ok());
    // A may go off here because B takes its place, so the group is not left without a choice.
    EXPECT_EQ(t.Take(), (V{"A.Off", "B.On"}));
}

TEST(Toggle, OperationsCanBeBoundInData) {
    UiTestScene t;
    t.Load(CanvasScene(Toggle("T", 100, true) + "," +
                       Box("Close", 300, 100, 50, 50, R"({"type": "Image"}, {"type": "Button", "onClick": [{"target": "/Canvas/T", "method": "Toggle.TurnOff"}]})")));
    ASSERT_TRUE(t.driver.Tap("/Canvas/Close").Ok());
    EXPECT_EQ(t.Take(), V{"T.Off"});
    // The toggle is off by now, so TurnOff changes nothing and onOff does not run again.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Close").Ok());
    EXPECT_EQ(t.Take(), V{});
}

// ---- hit-testing --------------------------------------------------------------------

TEST(HitTest, TopmostRaycastTargetInReverseDrawOrder) {
    UiTestScene t;
    // Ghost, Off, Disabled and Label each cover Back completely and come after it in draw order.
    // If one of them wrongly took hits, it would win at (10, 10) instead of Back.
    t.Load(R"({"objects": [
        {"name": "Low", "components": [{"type": "Canvas", "sortOrder": 0}], "children": [)" +
           Box("Back", 0, 0, 400, 400, R"({"type": "Image"})", Box("Child", 50, 50, 100, 100, R"({"type": "Image"})")) + "," +
           Box("Front", 100, 100, 100, 100, R"({"type": "Image"})") + "," +
           Box("Ghost", 0, 0, 400, 400, R"({"type": "Image", "raycastTarget": false})") + "," +
           Box("Off", 0, 0, 400, 400, R"({"type": "Image"})") + "," +
           Box("Disabled", 0, 0, 400, 400, R"({"type": "Image", "enabled": false})") + "," +
           Box("Label", 0, 0, 400, 400, R"({"type": "Text", "text": "words"})") + "," +
           Box("Masked", 0, 300, 400, 20, R"({"type": "RectMask"})", Box("Inside", 0, 0, 1000, 20, R"({"type": "Image"})")) +
           R"(]},
        {"name": "High", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [)" +
           Box("Popup", 600, 0, 100, 100, R"({"type": "Image"})") + R"(]},
        {"name": "Middle", "components": [{"type": "Canvas", "sortOrder": 2}], "children": [)" +
           Box("Under", 600, 0, 100, 100, R"({"type": "Image"})") + R"(]}]})");
    // Off is switched off after loading, so hit-testing must follow the current active state and
    // not the one from the file.
    t.At("/Low/Off").SetActive(false);
    auto hit = [&](float x, float y) {
        GameObject* object = t.events.Raycast({x, y});
        return object ? object->Path() : std::string("none");
    };
    EXPECT_EQ(hit(10, 10), "/Low/Back");
    EXPECT_EQ(hit(60, 60), "/Low/Back/Child");   // a child is drawn over its parent
    EXPECT_EQ(hit(120, 120), "/Low/Front");      // a later sibling over an earlier one's child
    // Masked spans x 0..400 and y 300..320, while Inside is 1000 wide. The point (500, 310)
    // therefore lies on Inside's own rectangle and is refused only by the mask.
    EXPECT_EQ(hit(310, 310), "/Low/Masked/Inside");
    EXPECT_EQ(hit(500, 310), "none");            // outside its mask
    // Popup and Under share one rectangle, and Middle is listed after High in the data. Going by
    // listing order would give Under, so this tells sortOrder apart from file order.
    EXPECT_EQ(hit(650, 50), "/High/Popup");      // the higher sort order first
    EXPECT_EQ(hit(900, 600), "none");
    // Switching off the top canvas removes its children from hit-testing, which uncovers the
    // canvas next in sort order.
    t.At("/High").SetActive(false);
    EXPECT_EQ(hit(650, 50), "/Middle/Under");
}

TEST(HitTest, FollowsTheCanvasScale) {
    // At this size the canvas is expected to scale by two, so the box at 100..200 covers 200..400
    // in pointer coordinates. That is why (150, 150) misses and (300, 300) hits.
    UiTestScene t({2560, 1440});
    t.Load(CanvasScene(Box("Box", 100, 100, 100, 100, R"({"type": "Image"})")));
    EXPECT_EQ(t.events.Raycast({150, 150}), nullptr);
    // This ASSERT guards the dereference on the next line.
    ASSERT_NE(t.events.Raycast({300, 300}), nullptr);
    EXPECT_EQ(t.events.Raycast({300, 300})->Name(), "Box");
}

}  // namespace
}  // namespace clavis::test

// The piano screen at every window shape it is made for: each control lies inside
// the window (or inside a scroll view that is), and no two controls overlap, with
// no panel open and with each panel open. Phones and tablets, worked with fingers,
// lay out at a finger's size, where every control is big enough for a fingertip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiTestScene.h"
#include "engine/core/Notices.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiTree.h"
#include "engine/ui/layout/LayoutGroup.h"

namespace clavis::test {
namespace {

struct Shape {
    int w, h;
    bool fingers = false;  // a touch screen's (UiContext::SetFingerScreen)
};
// Landscape 4:3 to 21:9, a phone on its side and upright and a tablet upright (as
// windows and as touch screens), and the smallest window the program allows.
const Shape kShapes[] = {{800, 360},       {800, 480},       {1024, 768},       {1280, 720}, {1280, 800}, {1920, 1080},
                         {2560, 1080},     {3840, 2160},     {360, 800},        {768, 1024}, {360, 800, true},
                         {800, 360, true}, {768, 1024, true}, {360, 360}};

// The smallest a control may be on a touch screen, in window pixels each way (the
// usual minimum for a target a fingertip hits).
constexpr float kFingerTarget = 24;

// A scene of the piano's screen at a shape.
struct ShapedScene : UiTestScene {
    explicit ShapedScene(Shape shape) : UiTestScene({float(shape.w), float(shape.h)}) { ui.SetFingerScreen(shape.fingers); }
};

struct Placed {
    std::string path;
    Rect window;      // window pixels
    Rect view;        // the scroll view it is in (window pixels), or the window
    bool inScroll = false;
};

std::string Describe(const Rect& r) {
    return "[" + std::to_string(int(r.x)) + ", " + std::to_string(int(r.y)) + ", " + std::to_string(int(r.w)) + ", " +
           std::to_string(int(r.h)) + "]";
}

Rect ToWindow(const Canvas& canvas, const Rect& r) {
    float s = canvas.ScaleFactor();
    return {r.x * s, r.y * s, r.w * s, r.h * s};
}

// The controls a user can see: active selectables not clipped away entirely.
std::vector<Placed> VisibleControls(UiTestScene& t) {
    std::vector<Placed> controls;
    for (GameObject* object : t.scene.AllObjects()) {
        if (!object->ActiveInHierarchy()) continue;
        auto* control = object->GetComponent<Selectable>();
        if (!control || !control->Enabled()) continue;
        UiNode node;
        if (!UiTree::NodeOf(*object, node)) continue;
        if (node.clipped && node.clip.Intersect(node.worldRect).Empty()) continue;
        Placed placed{object->Path(), ToWindow(*node.canvas, node.worldRect), {}, false};
        placed.view = {0, 0, t.ui.WindowSize().x, t.ui.WindowSize().y};
        for (GameObject* up = object->Parent(); up; up = up->Parent()) {
            auto* scroll = up->GetComponent<ScrollRect>();
            UiNode viewNode;
            if (scroll && UiTree::NodeOf(*up, viewNode)) {
                placed.view = ToWindow(*viewNode.canvas, viewNode.worldRect);
                placed.inScroll = true;
                break;
            }
        }
        controls.push_back(placed);
    }
    return controls;
}

bool Inside(const Rect& inner, const Rect& outer, float slack = 0.5f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.Right() <= outer.Right() + slack &&
           inner.Bottom() <= outer.Bottom() + slack;
}

bool IsAncestor(const std::string& a, const std::string& b) { return b.size() > a.size() && b.compare(0, a.size() + 1, a + "/") == 0; }

void CheckScreen(UiTestScene& t, const std::string& state) {
    Rect window{0, 0, t.ui.WindowSize().x, t.ui.WindowSize().y};
    auto controls = VisibleControls(t);
    ASSERT_GE(controls.size(), 2u) << state;
    for (const Placed& c : controls) {
        if (c.inScroll) {
            // Reached by scrolling: its view is in the window and it fits across the view.
            EXPECT_TRUE(Inside(c.view, window)) << state << ": the scroll view of " << c.path << " at " << Describe(c.view);
            EXPECT_TRUE(c.window.x >= c.view.x - 0.5f && c.window.Right() <= c.view.Right() + 0.5f && c.window.h <= c.view.h)
                << state << ": " << c.path << " at " << Describe(c.window) << " does not fit its view " << Describe(c.view);
        } else {
            EXPECT_TRUE(Inside(c.window, window)) << state << ": " << c.path << " at " << Describe(c.window);
        }
        const float least = t.ui.FingerScreen() ? kFingerTarget : 8;
        EXPECT_GT(c.window.w, least) << state << ": " << c.path << " is too narrow to hit";
        EXPECT_GT(c.window.h, least) << state << ": " << c.path << " is too low to hit";
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Placed& a = controls[i];
            const Placed& b = controls[j];
            if (IsAncestor(a.path, b.path) || IsAncestor(b.path, a.path)) continue;
            Rect overlap = a.window.Intersect(b.window);
            EXPECT_TRUE(overlap.w < 0.5f || overlap.h < 0.5f)
                << state << ": " << a.path << " " << Describe(a.window) << " overlaps " << b.path << " " << Describe(b.window);
        }
}

class ScreenShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(ScreenShapes, EveryControlIsInsideTheWindowAndNoneOverlapWithEachPanel) {
    Shape shape = GetParam();
    ShapedScene t(shape);
    Notices notices;
    t.scene.SetService(&notices);
    Status status = t.loader.LoadScene("scenes/piano_layout.json");
    ASSERT_TRUE(status.Ok()) << status.Message();
    t.Frame();
    CheckScreen(t, "no panel");
    // A narrow window's bar keeps to one row: the tabs and switches wait behind the menu.
    bool compact = t.At("/Canvas/TopBar/Menu").ActiveInHierarchy();
    EXPECT_EQ(compact, !t.At("/Canvas/TopBar/Tabs").ActiveInHierarchy());
    EXPECT_LT(t.Get<RectTransform>("/Canvas/TopBar").GetWorldRect().h, 80) << "the top bar takes more than one row";
    auto openMenu = [&] {
        if (!compact) return;
        ASSERT_TRUE(t.driver.SetToggle("/Canvas/TopBar/Menu", true).Ok());
        t.Frame();
        t.Frame();
    };
    openMenu();
    if (compact) CheckScreen(t, "the menu open");
    // Every panel the top bar has a tab for, whoever added it.
    std::vector<std::string> tabs;
    for (const auto& tab : t.At("/Canvas/TopBar/Tabs").Children()) tabs.push_back(tab->Path());
    ASSERT_GE(tabs.size(), 5u);
    auto eachPanel = [&](const std::string& also) {
        for (const std::string& tab : tabs) {
            openMenu();
            ASSERT_TRUE(t.driver.SetToggle(tab, true).Ok());
            for (int i = 0; i < 30; ++i) t.Frame();
            CheckScreen(t, tab + " open" + also);
            // The menu closed again: the keyboard and the panels start right under the bar.
            EXPECT_NEAR(t.Get<RectTransform>("/Canvas/Panels").GetWorldRect().y,
                        t.Get<RectTransform>("/Canvas/TopBar").GetWorldRect().Bottom(), 0.5f) << tab;
        }
        openMenu();
        ASSERT_TRUE(t.driver.SetToggle(tabs.back(), false).Ok());
        for (int i = 0; i < 30; ++i) t.Frame();
    };
    eachPanel("");
    // A notice makes room for itself at the bottom: still nothing overlaps.
    notices.Post("No sound: the sound device cannot be opened. Check that it is connected.");
    notices.Post("A second notice waits behind the first.");
    t.Frame();
    t.Frame();
    ASSERT_TRUE(t.At("/Canvas/Notices").ActiveInHierarchy());
    CheckScreen(t, "a notice");
    eachPanel(" with a notice");
}

TEST_P(ScreenShapes, TheKeyboardFillsTheWidthUnderTheTopBarWithKeysAFingerCanHit) {
    Shape shape = GetParam();
    ShapedScene t(shape);
    ASSERT_TRUE(t.loader.LoadScene("scenes/piano_layout.json").Ok());
    t.Frame();
    Rect bar = t.Get<RectTransform>("/Canvas/TopBar").GetWorldRect();
    Rect keys = t.Get<RectTransform>("/Canvas/Keyboard/Viewport/keysPanel").GetWorldRect();
    auto* canvasComponent = t.At("/Canvas").GetComponent<Canvas>();
    Vec2 canvas = canvasComponent->Size();
    // Fits the window where the keys are wide enough, else wider and panned.
    EXPECT_LE(keys.x, 0.5f);
    EXPECT_GE(keys.Right(), canvas.x - 0.5f);
    if (keys.w > canvas.x + 0.5f) {
        for (int i = 0; i < 3; ++i) t.Frame();
        EXPECT_TRUE(t.At("/Canvas/Keyboard/Fallboard/Scroll/Track").ActiveInHierarchy()) << "no scroll bar to pan with";
    } else {
        EXPECT_NEAR(keys.x, 0, 0.5f);
    }
    // Every white key at least 40 window pixels wide at a pixel ratio of 1.
    float narrowest = 1e9f;
    for (const auto& key : t.At("/Canvas/Keyboard/Viewport/keysPanel").Children()) {
        if (key->Name().size() != 2) continue;  // white keys: "C4"
        narrowest = std::min(narrowest, key->GetComponent<RectTransform>()->GetWorldRect().w * canvasComponent->ScaleFactor());
    }
    EXPECT_GE(narrowest, 40.0f);
    EXPECT_GE(keys.y, bar.Bottom() - 0.5f);
    EXPECT_NEAR(keys.Bottom(), canvas.y, 0.5f);
    // Tall enough to play: at least a third of the window below the bar.
    EXPECT_GT(keys.h, canvas.y / 3);
}

// The labels a user can see (active, with text, not clipped away) drawn smaller than
// `smallest` window pixels, as "path: size".
std::vector<std::string> SmallTexts(UiTestScene& t, int smallest) {
    std::vector<std::string> small;
    for (GameObject* object : t.scene.AllObjects()) {
        if (!object->ActiveInHierarchy()) continue;
        auto* label = object->GetComponent<Text>();
        if (!label || !label->Enabled() || label->GetText().empty()) continue;
        UiNode node;
        if (!UiTree::NodeOf(*object, node)) continue;
        if (node.clipped && node.clip.Intersect(node.worldRect).Empty()) continue;
        if (label->DrawnSize() < smallest) small.push_back(object->Path() + ": " + std::to_string(label->DrawnSize()));
    }
    return small;
}

// Every shape but the smallest window the program allows (360x360).
class ReadableType : public ::testing::TestWithParam<Shape> {};

// Labels drawn over each other, as "a over b" (the keyboard's aside: the layout scene
// shows every label group on the keys at once, and an open panel covers them).
std::vector<std::string> OverlappingTexts(UiTestScene& t) {
    std::vector<std::pair<std::string, Rect>> placed;
    for (GameObject* object : t.scene.AllObjects()) {
        if (!object->ActiveInHierarchy() || object->Path().rfind("/Canvas/Keyboard/", 0) == 0) continue;
        auto* label = object->GetComponent<Text>();
        if (!label || !label->Enabled() || label->GetText().empty()) continue;
        UiNode node;
        if (!UiTree::NodeOf(*object, node)) continue;
        TextLayout layout;
        Rect at;
        if (!label->ScreenLayout(layout, at) || layout.Empty()) continue;
        if (node.clipped) {
            at = at.Intersect(ToWindow(*node.canvas, node.clip));
            if (at.Empty()) continue;
        }
        placed.emplace_back(object->Path(), at);
    }
    std::vector<std::string> overlaps;
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            Rect overlap = placed[i].second.Intersect(placed[j].second);
            if (overlap.w >= 1 && overlap.h >= 1) overlaps.push_back(placed[i].first + " over " + placed[j].first);
        }
    return overlaps;
}

TEST_P(ReadableType, NoTextIsDrawnSmallerThanElevenPixelsOrOverAnother) {
    Shape shape = GetParam();
    ShapedScene t(shape);
    ASSERT_TRUE(t.loader.LoadScene("scenes/piano_layout.json").Ok());
    // What the MIDI line shows on a machine without MIDI, and with one keyboard.
    t.Get<Text>("/Canvas/TopBar/Midi/Devices").SetText("no MIDI system");
    t.Frame();
    auto check = [&](const std::string& state) {
        for (const std::string& small : SmallTexts(t, 11)) ADD_FAILURE() << state << ": " << small;
        for (const std::string& overlap : OverlappingTexts(t)) ADD_FAILURE() << state << ": " << overlap;
    };
    bool compact = t.At("/Canvas/TopBar/Menu").ActiveInHierarchy();
    auto openMenu = [&] {
        if (!compact) return;
        ASSERT_TRUE(t.driver.SetToggle("/Canvas/TopBar/Menu", true).Ok());
        t.Frame();
        t.Frame();
    };
    check("no panel");
    openMenu();
    check("the menu open");
    t.Get<Text>("/Canvas/TopBar/Midi/Devices").SetText("USB Keyboard");
    t.Frame();
    check("one MIDI keyboard");
    std::vector<std::string> tabs;
    for (const auto& tab : t.At("/Canvas/TopBar/Tabs").Children()) tabs.push_back(tab->Path());
    for (const std::string& tab : tabs) {
        openMenu();
        ASSERT_TRUE(t.driver.SetToggle(tab, true).Ok());
        for (int i = 0; i < 30; ++i) t.Frame();
        check(tab + " open");
    }
    // The strip the loop indicator shows while a loop plays, with its longest name.
    t.At("/Canvas/LoopStrip").SetActive(true);
    t.Get<Text>("/Canvas/LoopStrip/Name").SetText("Chords: Piano ballad  \u00b7  180 BPM");
    for (int i = 0; i < 3; ++i) t.Frame();
    check("a loop playing");
}

auto ShapeName = [](const auto& info) {
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) + (info.param.fingers ? "_touch" : "");
};
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenShapes, ::testing::ValuesIn(kShapes), ShapeName);
INSTANTIATE_TEST_SUITE_P(Sizes, ReadableType, ::testing::ValuesIn(std::begin(kShapes), std::end(kShapes) - 1), ShapeName);

}  // namespace
}  // namespace clavis::test

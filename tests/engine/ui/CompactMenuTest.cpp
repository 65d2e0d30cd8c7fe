// A bar that keeps to one row in a narrow window: its listed controls wait behind
// the menu button, at the end of the row, and come back in their places when wide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestScene.h"
#include "engine/ui/Toggle.h"

namespace clavis::test {
namespace {

// The bar is anchored to both sides of the canvas with no extra width, so minWidth is measured
// against the canvas width. Title stands between the two listed items, so an item that came back
// in the wrong place would show in the order.
const char* kBar = R"(
    {"name": "Bar", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0], "sizeDelta": [0, 40]},
        {"type": "CompactMenu", "minWidth": 1000, "menuButton": "/Canvas/Bar/Menu", "items": ["/Canvas/Bar/Tabs", "/Canvas/Bar/Switch"]}],
     "children": [
        {"name": "Menu", "active": false, "components": [{"type": "RectTransform"}, {"type": "Toggle"}]},
        {"name": "Tabs", "components": [{"type": "RectTransform"}]},
        {"name": "Title", "components": [{"type": "RectTransform"}]},
        {"name": "Switch", "components": [{"type": "RectTransform"}]},
        {"name": "Close", "components": [{"type": "RectTransform"}]}]})";

// Joins the names of the active children in child order, so one string shows both what is hidden
// and what has moved.
std::string Order(UiTestScene& t) {
    std::string order;
    for (const auto& child : t.At("/Canvas/Bar").Children())
        if (child->ActiveSelf()) order += (order.empty() ? "" : " ") + child->Name();
    return order;
}

TEST(CompactMenu, ANarrowBarShowsItsItemsOnlyWhileTheMenuIsOnAndAWideOneAlways) {
    UiTestScene t({1280, 720});
    t.Load(CanvasScene(kBar));
    t.Frame();
    EXPECT_EQ(Order(t), "Tabs Title Switch Close") << "wide: everything in its place, no menu";

    // 905 is below the minWidth of 1000, while 1280 is above it. The change is read after a frame,
    // as are the toggles below.
    t.ui.SetScreen({640, 720}, 1.0f);  // scale 0.71: 905 canvas units across
    t.Frame();
    EXPECT_EQ(Order(t), "Menu Title Close");
    t.Get<Toggle>("/Canvas/Bar/Menu").SetIsOn(true);
    t.Frame();
    EXPECT_EQ(Order(t), "Menu Title Close Tabs Switch") << "open: the items after the first row's controls";
    t.Get<Toggle>("/Canvas/Bar/Menu").SetIsOn(false);
    t.Frame();
    EXPECT_EQ(Order(t), "Menu Title Close");

    // The menu is left on while the window widens, so that the last check finds out whether
    // widening turns it off.
    t.Get<Toggle>("/Canvas/Bar/Menu").SetIsOn(true);
    t.Frame();
    t.ui.SetScreen({1280, 720}, 1.0f);
    t.Frame();
    EXPECT_EQ(Order(t), "Tabs Title Switch Close") << "wide again: back in place";
    EXPECT_FALSE(t.Get<Toggle>("/Canvas/Bar/Menu").IsOn()) << "the menu does not stay open behind a hidden button";
}

}  // namespace
}  // namespace clavis::test

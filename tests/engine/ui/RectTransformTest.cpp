/*
 * Checks with hand-worked numbers where rects land and how a canvas scales. The parameterised
 * cases call ComputeLayout on a lone RectTransform with no canvas, so they test the arithmetic by
 * itself. The other tests load a JSON scene through UiTestScene and read the results back by
 * object path, so that parents, canvas scale and reparenting take part. Window sizes are in pixels
 * and world rects in canvas units, with the scale factor giving pixels per unit; y grows
 * downwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestScene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTree.h"

namespace clavis::test {
namespace {

struct LayoutCase {
    const char* what;
    Rect parent;
    // Anchors and pivot are fractions, of the parent and of the rect itself; the other two are in
    // units. sizeDelta is added to the span between the anchors, so a negative one shrinks a
    // stretched rect: 400 wide with -20 gives 380.
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expected;  // in the parent's units
};

class RectLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RectLayout, PlacesTheRectInItsParent) {
    const LayoutCase& c = GetParam();
    // Declared before the scene built on it, so it is destroyed after the scene.
    TypeRegistry registry;
    RectTransform::Register(registry);
    Scene scene(registry);
    GameObject& object = scene.CreateObject("r");
    auto& r = object.AddComponent<RectTransform>();
    r.SetAnchors(c.anchorMin, c.anchorMax);
    r.SetPivot(c.pivot);
    r.SetAnchoredPosition(c.anchoredPosition);
    r.SetSizeDelta(c.sizeDelta);
    RectTransform::Layout layout = r.ComputeLayout(c.parent);
    // layout.rect is measured from the pivot, so the pivot's place in the parent is added to get
    // the top-left corner. For the top-right case the pivot is at 400 - 10 = 390 and rect.x is
    // -30, which gives 360.
    Rect placed{layout.pivotInParent.x + layout.rect.x, layout.pivotInParent.y + layout.rect.y, layout.rect.w, layout.rect.h};
    EXPECT_FLOAT_EQ(placed.x, c.expected.x) << c.what;
    EXPECT_FLOAT_EQ(placed.y, c.expected.y) << c.what;
    EXPECT_FLOAT_EQ(placed.w, c.expected.w) << c.what;
    EXPECT_FLOAT_EQ(placed.h, c.expected.h) << c.what;
}

// The white key case shows all the terms at once: 1320 / 22 = 60 units a key, so key 3 spans 180
// to 240 with its centre at 210. The gap takes 2 from the width, leaving 58, and 210 - 29 = 181.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectLayout,
    ::testing::Values(
        LayoutCase{"centred fixed size", {0, 0, 400, 200}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {150, 75, 100, 50}},
        LayoutCase{"top-left corner, moved", {0, 0, 400, 200}, {0, 0}, {0, 0}, {0, 0}, {10, 20}, {30, 40}, {10, 20, 30, 40}},
        LayoutCase{"top-right corner, pivot top-right", {0, 0, 400, 200}, {1, 0}, {1, 0}, {1, 0}, {-10, 5}, {30, 40}, {360, 5, 30, 40}},
        LayoutCase{"stretched with margins", {0, 0, 400, 200}, {0, 0}, {1, 1}, {0, 0}, {10, 64}, {-20, -64}, {10, 64, 380, 136}},
        LayoutCase{"stretched, pivot centre, shrunk", {0, 0, 400, 200}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {20, 10, 360, 180}},
        LayoutCase{"anchored in a parent that is not at 0", {100, 50, 400, 200}, {0.25f, 0}, {0.75f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {200, 50, 200, 200}},
        LayoutCase{"keyboard widened by 150 (pivot left)", {0, 0, 1280, 592}, {0, 0}, {1, 1}, {0, 0}, {-150, 0}, {300, 0}, {-150, 0, 1580, 592}},
        LayoutCase{"keyboard at zoom 0", {0, 0, 1280, 592}, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0, 1280, 592}},
        LayoutCase{"one white key of 22, 2 units of gap", {0, 0, 1320, 600}, {3.0f / 22, 0}, {4.0f / 22, 1}, {0.5f, 0.5f}, {0, 0}, {-2, 0}, {181, 0, 58, 600}}));

// A parent's scale applies to the child's offset as well as to its size: the child's left edge is
// 100 + 10 * 2 = 120, and its width is (200 - 20) * 2 = 360.
TEST(RectWorld, NestedRectsAddUpAndScaleAboutTheirPivot) {
    UiTestScene t;
    t.Load(CanvasScene(R"(
        {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0.5, 0.5],
                                          "anchoredPosition": [300, 200], "sizeDelta": [200, 100], "localScale": [2, 2]}],
         "children": [{"name": "Child", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0],
                                                         "pivot": [0, 0], "anchoredPosition": [10, 10], "sizeDelta": [-20, 30]}]}]})"));
    // Panel: pivot at (300, 200), 200x100 doubled about it.
    EXPECT_EQ(t.Get<RectTransform>("/Canvas/Panel").GetWorldRect(), (Rect{100, 100, 400, 200}));
    // Child: (10, 10) from the panel's top-left in panel units, 180x30, doubled.
    EXPECT_EQ(t.Get<RectTransform>("/Canvas/Panel/Child").GetWorldRect(), (Rect{120, 120, 360, 60}));
}

TEST(RectWorld, ReparentingKeepsTheWorldRect) {
    UiTestScene t;
    t.Load(CanvasScene(R"(
        {"name": "A", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                      "anchoredPosition": [100, 100], "sizeDelta": [400, 300]}],
         "children": [{"name": "Item", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                        "pivot": [0.5, 0.5], "anchoredPosition": [5, 5], "sizeDelta": [-50, -50]}]}]},
        {"name": "B", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                      "anchoredPosition": [600, 50], "sizeDelta": [300, 300], "localScale": [0.5, 0.5]}]})"));
    // The reference is used again after both moves, so the test also relies on the component
    // staying the same object when its parent changes; only its path differs.
    auto& item = t.Get<RectTransform>("/Canvas/A/Item");
    Rect before = item.GetWorldRect();
    // With true, the item's own numbers are rewritten to hold the world rect. In A it is 350x250
    // with its centre at (305, 255), so its corner is at (130, 130), and it must still be there
    // under B, which has another origin, size and scale.
    t.At("/Canvas/A/Item").SetParent(&t.At("/Canvas/B"), true);
    Rect after = t.Get<RectTransform>("/Canvas/B/Item").GetWorldRect();
    // Compared with a tolerance because the placement is converted into B's scaled units and back,
    // which may round.
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
    EXPECT_NEAR(after.w, before.w, 1e-3);
    EXPECT_NEAR(after.h, before.h, 1e-3);
    EXPECT_FLOAT_EQ(item.GetLocalScale().x, 2.0f);  // undoes B's half scale

    // Without keeping placement the numbers stay and the rect moves with its new parent.
    Vec2 position = item.GetAnchoredPosition();
    t.At("/Canvas/B/Item").SetParent(&t.At("/Canvas/A"), false);
    EXPECT_EQ(item.GetAnchoredPosition(), position);
}

TEST(RectWorld, LocalPositionIsThePivotPointInTheParent) {
    UiTestScene t;
    t.Load(CanvasScene(R"({"name": "R", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                        "pivot": [0, 0], "anchoredPosition": [7, 9], "sizeDelta": [0, 0]}]})"));
    auto& r = t.Get<RectTransform>("/Canvas/R");
    // With the pivot at 0 and the anchors starting at the parent's top-left, nothing is added to
    // anchoredPosition, so the two values agree. The setter below must write back through
    // anchoredPosition.
    EXPECT_EQ(r.GetLocalPosition(), (Vec2{7, 9}));
    r.SetLocalPosition({20, 30});
    EXPECT_EQ(r.GetAnchoredPosition(), (Vec2{20, 30}));
}

struct ScaleCase {
    Vec2 window;
    float match;
    float scale;
    // The window divided by the scale, so the canvas always covers the whole window.
    Vec2 canvasSize;
    // A floor of 0 never takes effect, so cases that leave these out test the plain scale.
    float minScale = 0;
    float fingerMinScale = 0;
    bool fingers = false;
};

TEST(CanvasScaling, ScalesTheReferenceLayoutToTheWindow) {
    // The match blends the width and height ratios to 1280x720 by multiplying, not by averaging:
    // 2560x720 at 0.5 gives sqrt(2 * 1), about 1.414, and not 1.5. The floors apply after that:
    // 360x800 comes to about 0.56, which is raised to 0.75 with a mouse and to 1 with fingers.
    const ScaleCase cases[] = {
        {{1280, 720}, 0.5f, 1.0f, {1280, 720}},
        {{2560, 1440}, 0.5f, 2.0f, {1280, 720}},     // high-DPI phone or 1440p: same layout, twice the pixels
        {{640, 360}, 0.5f, 0.5f, {1280, 720}},
        {{2560, 720}, 0.0f, 2.0f, {1280, 360}},      // match width
        {{2560, 720}, 1.0f, 1.0f, {2560, 720}},      // match height: a wider canvas
        {{2560, 720}, 0.5f, std::sqrt(2.0f), {2560 / std::sqrt(2.0f), 720 / std::sqrt(2.0f)}},
        {{640, 360}, 0.5f, 0.75f, {640 / 0.75f, 360 / 0.75f}, 0.75f},   // a floor: fewer units, bigger type
        {{1280, 720}, 0.5f, 1.0f, {1280, 720}, 0.75f},                  // above the floor: as without one
        // A phone held upright: worked with fingers, the higher floor holds; a window
        // as small worked with a mouse keeps the lower one.
        {{360, 800}, 0.5f, 1.0f, {360, 800}, 0.75f, 1.0f, true},
        {{360, 800}, 0.5f, 0.75f, {480, 800 / 0.75f}, 0.75f, 1.0f, false},
        {{2560, 1440}, 0.5f, 2.0f, {1280, 720}, 0.75f, 1.0f, true},     // above both floors
        {{640, 360}, 0.5f, 0.75f, {640 / 0.75f, 360 / 0.75f}, 0.75f, 0.5f, true},  // the higher of the two
    };
    for (const auto& c : cases) {
        UiTestScene t(c.window);
        t.ui.SetFingerScreen(c.fingers);
        // The reference size is not set here, so the expected numbers also hold the Canvas default
        // to 1280x720.
        t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas", "matchWidthOrHeight": )" + std::to_string(c.match) +
               R"(, "minScaleFactor": )" + std::to_string(c.minScale) + R"(, "fingerMinScaleFactor": )" +
               std::to_string(c.fingerMinScale) + "}]}]}");
        auto& canvas = t.Get<Canvas>("/Canvas");
        EXPECT_NEAR(canvas.ScaleFactor(), c.scale, 1e-4) << c.window.x << "x" << c.window.y;
        EXPECT_NEAR(canvas.Size().x, c.canvasSize.x, 1e-2);
        EXPECT_NEAR(canvas.Size().y, c.canvasSize.y, 1e-2);
        // The window's far corner must map to the canvas's far corner, which ties the point
        // conversion to the same scale as Size().
        EXPECT_NEAR(canvas.WindowToCanvas(c.window).x, c.canvasSize.x, 1e-2);
    }
}

TEST(RectWorld, AMinimumPixelWidthWidensTheAnchorBoxAboutItsCentreAtEveryScale) {
    // A keyboard 968 pixels wide at least, zoomed by 100 units each side.
    const struct {
        Vec2 window;
        float x, w;  // canvas units
    } cases[] = {
        {{1280, 720}, -100, 1480},             // fits: only the zoom
        {{640, 360}, -(968 - 640) / 2.0f * 2 - 100, 968 * 2 + 200},  // scale 0.5: 1936 units
    };
    for (const auto& c : cases) {
        UiTestScene t(c.window);
        t.Load(CanvasScene(R"({"name": "Keys", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                                "pivot": [0, 0], "anchoredPosition": [-100, 0], "sizeDelta": [200, 0],
                                                                "minPixelWidth": 968}]})"));
        Rect keys = t.Get<RectTransform>("/Canvas/Keys").GetWorldRect();
        EXPECT_NEAR(keys.x, c.x, 0.01f) << c.window.x;
        EXPECT_NEAR(keys.w, c.w, 0.01f) << c.window.x;
        // GetRect must apply the minimum width too, or code that reads the local rect would
        // disagree with what GetWorldRect reports.
        EXPECT_NEAR(t.Get<RectTransform>("/Canvas/Keys").GetRect().w, c.w, 0.01f) << "the same placement without the walk";
    }
}

TEST(CanvasScaling, FollowsTheScreenAndRaisesTheContextVersion) {
    UiTestScene t;
    t.Load(CanvasScene(R"({"name": "Full", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                           "pivot": [0, 0], "sizeDelta": [0, 0]}]})"));
    // Read after loading, so that a rise can come only from the SetScreen call below.
    uint64_t version = t.ui.Version();
    t.ui.SetScreen({1920, 1080}, 2.0f);
    EXPECT_GT(t.ui.Version(), version);
    // The canvas still spans the window in its own units.
    EXPECT_EQ(t.Get<RectTransform>("/Canvas/Full").GetWorldRect(), (Rect{0, 0, 1280, 720}));
    // 1920 / 1280 and 1080 / 720 are both 1.5, so the result does not depend on the match. The
    // 2.0f given to SetScreen does not multiply it.
    EXPECT_FLOAT_EQ(t.Get<Canvas>("/Canvas").ScaleFactor(), 1.5f);
}

}  // namespace
}  // namespace clavis::test

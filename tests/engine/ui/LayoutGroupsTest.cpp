// Layout groups: rows that wrap, grids that take as many columns as fit, columns
// that share their height, docked bars, and groups that fit their height.
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/layout/LayoutGroup.h"

namespace clavis::test {
namespace {

// Builds the JSON of one child with a fixed size. The text in more is pasted in straight after the
// RectTransform, so it must bring its own leading comma, as the LayoutElement of C does below.
std::string Sized(const std::string& name, float w, float h, const std::string& more = "") {
    return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "sizeDelta": [)" + std::to_string(w) + ", " +
           std::to_string(h) + "]}" + more + "]}";
}

// Returns the rect by value as it is now, so a test has to ask again after a frame that lays
// things out anew.
Rect WorldOf(UiTestScene& t, const std::string& path) { return t.Get<RectTransform>(path).GetWorldRect(); }

TEST(LayoutDistribute, SharesRoomByPreferredThenFlexibleAndSqueezesTowardsMin) {
    // Each item is minimum, preferred size and flexible weight. In the first case the gap leaves
    // 300 of the 310, the preferred sizes take 200, and the spare 100 goes to the only flexible
    // item. In the second, 400 to spare splits 1 to 3, giving 100 + 100 and 100 + 300. In the
    // third, 150 lies halfway between the minimums' 100 and the preferred 200, so each item gets
    // 75.
    const struct {
        const char* what;
        std::vector<AxisSize> items;
        float available, gap;
        std::vector<float> expected;
    } cases[] = {
        {"room to spare goes to the flexible", {{50, 100, 0}, {50, 100, 1}}, 310, 10, {100, 200}},
        {"two flexible share it by weight", {{0, 100, 1}, {0, 100, 3}}, 600, 0, {200, 400}},
        {"short of room: halfway from min to preferred", {{50, 100, 0}, {50, 100, 0}}, 150, 0, {75, 75}},
        {"below the minimums: the minimums", {{50, 100, 0}, {50, 100, 0}}, 60, 0, {50, 50}},
        {"no flexible: preferred, the rest stays free", {{0, 100, 0}}, 500, 0, {100}},
    };
    for (const auto& c : cases) {
        auto sizes = LayoutGroup::Distribute(c.items, c.available, c.gap);
        // Stops the test on a wrong count, since the loop below indexes expected by the positions
        // in sizes.
        ASSERT_EQ(sizes.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < sizes.size(); ++i) EXPECT_FLOAT_EQ(sizes[i], c.expected[i]) << c.what << " item " << i;
    }
}

TEST(LayoutGroups, AWrappingRowBreaksWhereTheMinimumsNoLongerFitAndGrowsDownwards) {
    UiTestScene t({1280, 720});
    t.Load(CanvasScene(R"({"name": "Row", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [500, 10]},
        {"type": "RowLayout", "wrap": true, "fitHeight": true, "spacing": [10, 5], "padding": [4, 4, 4, 4]}], "children": [)" +
                       Sized("A", 200, 40) + "," + Sized("B", 200, 40) + "," +
                       Sized("C", 100, 30, R"(, {"type": "LayoutElement", "flexibleWidth": 1})") + "]}"));
    // 492 inside: A and B fit (410), C does not (520): it starts a line and fills it.
    EXPECT_EQ(WorldOf(t, "/Canvas/Row/A").x, 4);
    // Left padding 4, A's 200 and the horizontal spacing of 10.
    EXPECT_EQ(WorldOf(t, "/Canvas/Row/B").x, 214);
    Rect c = WorldOf(t, "/Canvas/Row/C");
    EXPECT_EQ(c.x, 4);
    // Top padding, the height of the first line and the vertical spacing of 5, the second number
    // of the pair.
    EXPECT_EQ(c.y, 4 + 40 + 5);
    EXPECT_EQ(c.w, 492);
    // The row ends up 83 high: fitHeight replaces the 10 given in its sizeDelta.
    EXPECT_EQ(WorldOf(t, "/Canvas/Row").h, 4 + 40 + 5 + 30 + 4);
    // Wider: one line, as tall as its tallest, and the flexible one takes the rest.
    t.Get<RectTransform>("/Canvas/Row").SetSizeDelta({900, 10});
    t.Frame();
    c = WorldOf(t, "/Canvas/Row/C");
    // All three now share a line, so C starts after 4 + 200 + 10 + 200 + 10.
    EXPECT_EQ(c.x, 424);
    // The 8 is the padding on both sides, and 420 is A and B with a gap after each, which leaves
    // 472 for C.
    EXPECT_EQ(c.w, 900 - 8 - 420);
    EXPECT_EQ(c.y, 4 + 5);  // centred in the 40 line
    EXPECT_EQ(WorldOf(t, "/Canvas/Row").h, 48);
}

TEST(LayoutGroups, AGridTakesAsManyColumnsAsFitAndFollowsTheWindow) {
    UiTestScene t({1280, 720});
    std::string cells;
    // The cells ask for 1 by 1, so the sizes measured below can come only from the grid.
    for (int i = 0; i < 7; ++i) cells += (i ? "," : "") + Sized("C" + std::to_string(i), 1, 1);
    t.Load(CanvasScene(R"({"name": "Grid", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0], "sizeDelta": [0, 10]},
        {"type": "GridLayout", "cellSize": [200, 50], "spacing": [10, 10], "maxColumns": 5, "fitHeight": true}], "children": [)" +
                       cells + "]}"));
    // 1280 wide: at most 5 columns of (1280 - 40) / 5.
    EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid/C4").x, 4 * (248 + 10));
    // Six columns of 200 would fit in 1280, as 6 * 200 + 5 * 10 is 1250, so the limit of 5 is what
    // decides here. The cells then widen to fill the row: (1280 - 4 * 10) / 5 = 248.
    EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid/C4").w, 248);
    // C5 is the sixth cell and opens the second row, below 50 of cell and 10 of spacing.
    EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid/C5").y, 60);
    EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid").h, 110);
    // A window of 640 canvas units across fits 3 columns: three rows.
    t.ui.SetScreen({640, 720}, 1);
    t.Frame();
    // The canvas may scale with the window, so its width is read back and not taken from the
    // pixels.
    float width = t.At("/Canvas").GetComponent<Canvas>()->Size().x;
    // n columns need 210 * n - 10 units, because the last one has no gap after it; adding 10
    // before dividing makes up for that.
    int columns = int((width + 10) / 210);
    EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid/C" + std::to_string(columns)).y, 60) << "the first cell of the second row";
    // Rounds up, so a partly filled last row counts: 7 cells in 4 columns make 10 / 4 = 2 rows.
    int rows = (7 + columns - 1) / columns;
    EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid").h, rows * 50 + (rows - 1) * 10);
}

TEST(LayoutGroups, AGridWithAMinimumOfColumnsNarrowsItsCellsWhereTheyDoNotFit) {
    // At 300, (300 + 10) / 210 gives one column, which the minimum raises to two of (300 - 10) / 2
    // = 145. At 640 the same sum gives three, so the minimum has no effect.
    const struct {
        float width;  // canvas units
        int columns;
        float cellWidth;
    } cases[] = {
        {300, 2, 145},        // 200-unit cells fit once: two narrower ones instead
        {640, 3, 620 / 3.0f},  // three fit at 200: as without a minimum
    };
    for (const auto& c : cases) {
        UiTestScene t({c.width, 720});
        std::string cells;
        for (int i = 0; i < 7; ++i) cells += (i ? "," : "") + Sized("C" + std::to_string(i), 1, 1);
        // The canvas is written out here to give it a minScaleFactor of 1, which keeps a narrow
        // window from scaling below 1 and so enlarging the canvas beyond c.width units.
        t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas", "minScaleFactor": 1}], "children": [
            {"name": "Grid", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0], "sizeDelta": [0, 10]},
            {"type": "GridLayout", "cellSize": [200, 50], "spacing": [10, 10], "minColumns": 2, "fitHeight": true}], "children": [)" +
               cells + "]}]}]}");
        EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid/C0").w, c.cellWidth) << c.width;
        // Cell number c.columns must open the second row and the one before it must still be in
        // the first; together they pin down the column count exactly.
        EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid/C" + std::to_string(c.columns)).y, 60) << c.width << ": the second row's first";
        EXPECT_FLOAT_EQ(WorldOf(t, "/Canvas/Grid/C" + std::to_string(c.columns - 1)).y, 0) << c.width << ": the first row's last";
    }
}

TEST(LayoutGroups, ADockedBarTakesItsHeightAndTheOthersShareTheRestWhileIgnoredOnesStayPut) {
    UiTestScene t({1280, 720});
    // The bar comes last among the children yet ends up at the top, so it is the dock setting and
    // not the order that places it.
    t.Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "DockLayout"}], "children": [
        {"name": "Back", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0],
             "sizeDelta": [0, 0]}, {"type": "LayoutElement", "ignoreLayout": true}]},
        {"name": "Main", "components": [{"type": "RectTransform"}]},
        {"name": "Over", "components": [{"type": "RectTransform"}]},
        {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "LayoutElement", "dock": "top"},
             {"type": "RowLayout", "wrap": true, "padding": [0, 10, 0, 10]}], "children": [)" +
           Sized("A", 700, 44) + "," + Sized("B", 700, 44) + "]}]}]}");
    Rect bar = WorldOf(t, "/Canvas/Bar");
    EXPECT_EQ(bar.y, 0);
    EXPECT_EQ(bar.w, 1280);
    EXPECT_EQ(bar.h, 10 + 44 + 44 + 10) << "two lines: 1400 does not fit in 1280";
    // Main and Over do not split the remaining space: each gets all of it, from 108 down to 720,
    // one over the other.
    for (const char* fill : {"/Canvas/Main", "/Canvas/Over"}) {
        Rect r = WorldOf(t, fill);
        EXPECT_EQ(r.y, bar.h) << fill;
        EXPECT_EQ(r.Bottom(), 720) << fill;
        EXPECT_EQ(r.w, 1280) << fill;
    }
    // Back opted out of the layout, so its own anchors still stretch it over the full height, the
    // bar's strip included.
    EXPECT_EQ(WorldOf(t, "/Canvas/Back").h, 720);
}

TEST(LayoutGroups, AFittedColumnStopsAtItsParentLessTheMarginAndTheFlexibleChildGivesWay) {
    UiTestScene t({1280, 720});
    std::string rows;
    for (int i = 0; i < 20; ++i) rows += (i ? "," : "") + Sized("R" + std::to_string(i), 100, 50);
    // The 20 rows need 1000, and the sheet's top padding of 60 makes that 1060. The canvas allows
    // 720 less the margin of 20.
    t.Load(CanvasScene(R"({"name": "Sheet", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0], "sizeDelta": [0, 10]},
        {"type": "ColumnLayout", "fitHeight": true, "fitHeightMargin": 20, "padding": [0, 60, 0, 0]}], "children": [
        {"name": "Body", "components": [{"type": "RectTransform"}, {"type": "ScrollRect", "content": "/Canvas/Sheet/Body/Content",
             "horizontal": false, "vertical": true}, {"type": "LayoutElement", "minHeight": 40, "flexibleHeight": 1}], "children": [
            {"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0]},
                {"type": "ColumnLayout", "fitHeight": true}], "children": [)" + rows + "]}]}]}"));
    EXPECT_EQ(WorldOf(t, "/Canvas/Sheet").h, 700) << "1060 wanted, 700 allowed";
    // Body is the flexible child and takes the loss: 700 less the padding of 60. Its content keeps
    // its full 1000 and overflows, which is what the ScrollRect is there for.
    EXPECT_EQ(WorldOf(t, "/Canvas/Sheet/Body").h, 640);
    EXPECT_EQ(WorldOf(t, "/Canvas/Sheet/Body/Content").h, 1000);
    EXPECT_EQ(WorldOf(t, "/Canvas/Sheet/Body/Content/R19").y, 60 + 19 * 50);
    // A taller window: the sheet grows to what it wants.
    t.ui.SetScreen({1280, 2000}, 1);
    t.Frame();
    float canvasHeight = t.At("/Canvas").GetComponent<Canvas>()->Size().y;
    // 1080 is the wanted 1060 plus the margin of 20. At or below it the limit could still apply,
    // and the next check would mean nothing.
    ASSERT_GT(canvasHeight, 1080);
    EXPECT_EQ(WorldOf(t, "/Canvas/Sheet").h, 1060);
}

}  // namespace
}  // namespace clavis::test

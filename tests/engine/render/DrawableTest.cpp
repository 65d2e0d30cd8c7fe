/*
 * Defines a graphic of its own, adds it to a loaded canvas and reads pixels back, to check that it
 * is drawn inside its box and disappears once its object is inactive. Each change is followed by
 * Invalidate before pixels are read.
 */
#include <gtest/gtest.h>

#include "RenderTestScene.h"
#include "engine/ui/Drawable.h"
#include "engine/ui/Painter.h"

namespace clavis::test {
namespace {

// A graphic the renderer has never heard of: a cross of two bars.
class Cross final : public Component, public Drawable {
public:
    bool IsDrawn() const override { return IsActiveAndEnabled(); }
    Rect Bounds(Painter&, const DrawArea& area) const override { return area.box; }
    void Draw(Painter& painter, const DrawArea& area) const override {
        const Rect& b = area.box;
        Color blue{0, 0, 1, 1};
        // Starting 2 before the middle centres a bar 4 thick: in the 40 by 40 box at 100,100 this
        // one spans y 118 to 122, the next x 118 to 122.
        painter.FillRect({b.x, b.y + b.h / 2 - 2, b.w, 4}, 0, CornerSet::All, blue, blue);
        painter.FillRect({b.x + b.w / 2 - 2, b.y, 4, b.h}, 0, CornerSet::All, blue, blue);
        ++draws;
    }
    // Mutable because Draw is const but still has to count.
    mutable int draws = 0;
};

TEST(Drawable, ANewKindOfGraphicIsDrawnInItsRectAndOnlyWhileActive) {
    RenderTestScene t;
    t.Load(CanvasWith(Placed("Background", 0, 0, 640, 360, R"({"type": "Image", "color": "#000000"})") + "," +
                      Placed("Mark", 100, 100, 40, 40, "")));
    auto& cross = t.At("/Canvas/Mark").AddComponent<Cross>();
    t.renderer->Invalidate();
    EXPECT_EQ(t.Pixel(120, 120), (Rgb{0, 0, 255}));
    EXPECT_EQ(t.Pixel(100, 120), (Rgb{0, 0, 255}));
    // Inside the box but off both bars. The point after it is level with the horizontal bar but
    // past the box's right edge at 140.
    EXPECT_EQ(t.Pixel(105, 105), (Rgb{0, 0, 0}));
    EXPECT_EQ(t.Pixel(150, 120), (Rgb{0, 0, 0}));
    EXPECT_GE(cross.draws, 1);

    t.At("/Canvas/Mark").SetActive(false);
    t.renderer->Invalidate();
    EXPECT_EQ(t.Pixel(120, 120), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace clavis::test

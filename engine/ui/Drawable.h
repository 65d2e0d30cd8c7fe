#pragma once
#include "engine/ui/UiGeometry.h"

namespace clavis {

class Painter;

// Where a drawable is drawn: its object's rect in output pixels and how many
// output pixels one of its own units is (the canvas scale, the screen's pixel
// ratio and the object's vertical scale).
struct DrawArea {
    Rect box;
    float pixelsPerUnit = 1;
};

// Anything the renderer draws. The renderer walks the UI tree and, on each object,
// asks every component that is a Drawable and IsDrawn() for its Bounds (to skip
// what lies outside the area being redrawn) and then to Draw itself. A new kind
// of graphic implements this and needs no change of the renderer.
class Drawable {
public:
    virtual ~Drawable() = default;
    virtual bool IsDrawn() const = 0;
    // The output pixels the drawing covers; empty when there is nothing to draw.
    virtual Rect Bounds(Painter& painter, const DrawArea& area) const = 0;
    virtual void Draw(Painter& painter, const DrawArea& area) const = 0;
};

}  // namespace clavis

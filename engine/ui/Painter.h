#pragma once
#include <string>

#include "engine/core/Types.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {

class Component;
class FontLibrary;
class TextLayout;

// What a drawable may draw with, in output pixels. The renderer implements it;
// the clip (masks and the area being redrawn) is already set when a drawable is
// asked to draw, so a drawable only paints its own shapes.
class Painter {
public:
    virtual ~Painter() = default;

    virtual FontLibrary& Fonts() = 0;

    // A rect with a vertical gradient (top colour at the top edge, bottom at the
    // bottom), corners rounded by `radius` pixels on `corners`.
    virtual void FillRect(const Rect& rect, int radius, CornerSet corners, const Color& top, const Color& bottom) = 0;
    // A PNG under the assets folder stretched over the rect and tinted; false
    // when it cannot be drawn (missing file), so the caller may draw a plain shape.
    virtual bool DrawSprite(const std::string& assetPath, const Rect& rect, const Color& tint) = 0;
    // A laid-out block of text with its top-left at `topLeft`, in one colour. The
    // rasterised block is kept between frames per (owner, slot) until the layout
    // changes, so a drawable with several blocks (rich text runs) gives each its slot.
    virtual void DrawText(const Component& owner, int slot, const TextLayout& layout, Vec2 topLeft, const Color& color) = 0;
};

}  // namespace clavis

#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/TextAlignment.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {

class FontLibrary;

// How a block of text is set: everything that decides where its glyphs go.
//   pixelSize    em height in output pixels
//   wrapWidth    > 0: lines break at spaces (or inside a word longer than a line)
//                to stay within this many pixels; 0: only at "\n"
//   shrinkWidth  > 0: the size steps down until the widest line fits this width
//                (only without wrapping)
struct TextStyle {
    int pixelSize = 24;
    bool bold = false;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    int wrapWidth = 0;
    int shrinkWidth = 0;
    bool operator==(const TextStyle&) const = default;
};

// One line of a laid-out block: bytes [begin, end) of the source text (the break
// itself, a "\n" or the space where a line was wrapped, belongs to no line) and
// its rect in block pixels, origin at the block's top-left.
struct TextLine {
    size_t begin = 0, end = 0;
    Rect rect;
};

// Text set into lines, in pixels: what the renderer draws, and what the UI asks
// when it measures a caption, finds the character under a pointer or the rects
// a span of text covers (links). Lines sit one line skip apart; each is placed
// in the block's width by the alignment's horizontal part, and the block is placed
// in a box by the whole alignment. Without a font everything measures 0.
// Byte offsets are into the source text and always fall on UTF-8 boundaries.
class TextLayout {
public:
    TextLayout() = default;
    static TextLayout Build(FontLibrary& fonts, std::string_view text, const TextStyle& style);

    const TextStyle& Style() const { return style_; }
    // The size the text is set at, after shrinking to fit.
    int PixelSize() const { return pixelSize_; }
    Vec2 Size() const { return size_; }
    float LineHeight() const { return lineHeight_; }
    const std::vector<TextLine>& Lines() const { return lines_; }
    // The text as it is rasterised: the lines joined by "\n".
    const std::string& BrokenText() const { return broken_; }
    bool Empty() const { return broken_.empty(); }

    // Where the block sits inside `box` (same units as the box, pixels).
    Rect PlaceIn(const Rect& box) const;

    // Block coordinates (top-left of the block = 0, 0):
    // the byte offset a caret takes for a point (the nearer edge of the character under it).
    size_t CaretIndexAt(Vec2 point) const;
    // The byte offset of the character under the point, or -1 when no character is there.
    long CharacterAt(Vec2 point) const;
    // The top of the caret before byte `index`.
    Vec2 CaretPosition(size_t index) const;
    // The rects (one per line touched) that bytes [begin, end) cover.
    std::vector<Rect> RangeRects(size_t begin, size_t end) const;

private:
    // Pixel x of each character boundary of a line, from its start.
    std::vector<float> Edges(const TextLine& line, std::vector<size_t>* offsets) const;

    FontLibrary* fonts_ = nullptr;
    std::string source_;
    std::string broken_;
    TextStyle style_;
    int pixelSize_ = 0;
    float lineHeight_ = 0;
    float lineSkip_ = 0;
    Vec2 size_;
    std::vector<TextLine> lines_;
};

// Horizontal part of an alignment: 0 left, 1 centre, 2 right; vertical: 0 top, 1 middle, 2 bottom.
int HorizontalPart(TextAlignment alignment);
int VerticalPart(TextAlignment alignment);

}  // namespace clavis

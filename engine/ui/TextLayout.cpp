/*
 * Breaks text into measured lines and answers geometric questions about the result. Build does the
 * setting in two passes: it first chooses a size and cuts the text into byte ranges, then
 * positions the lines once the widest is known. The query methods work from those lines and
 * measure parts of them again with the same fonts, size and weight. A layout therefore keeps a
 * pointer to the FontLibrary, which must outlive it. Points and rects are relative to the block,
 * except in PlaceIn, which puts the block into a box.
 */
#include "engine/ui/TextLayout.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/FontLibrary.h"

namespace clavis {

int HorizontalPart(TextAlignment a) {
    switch (a) {
        case TextAlignment::UpperLeft: case TextAlignment::MiddleLeft: case TextAlignment::LowerLeft: return 0;
        case TextAlignment::UpperCenter: case TextAlignment::MiddleCenter: case TextAlignment::LowerCenter: return 1;
        default: return 2;
    }
}

int VerticalPart(TextAlignment a) {
    switch (a) {
        case TextAlignment::UpperLeft: case TextAlignment::UpperCenter: case TextAlignment::UpperRight: return 0;
        case TextAlignment::MiddleLeft: case TextAlignment::MiddleCenter: case TextAlignment::MiddleRight: return 1;
        default: return 2;
    }
}

namespace {

// Steps over one UTF-8 character: past the byte at i, then past continuation bytes (10xxxxxx). For
// a two-byte character at 0 it returns 2. Called at the end of the text it returns size + 1, which
// callers must bound.
size_t NextBoundary(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

float Width(FontLibrary& fonts, std::string_view s, int size, bool bold) { return s.empty() ? 0.0f : fonts.Measure(s, size, bold).x; }

}  // namespace

TextLayout TextLayout::Build(FontLibrary& fonts, std::string_view text, const TextStyle& style) {
    TextLayout layout;
    // Fonts, source and style are stored before any early return, so an empty layout still
    // compares equal to its style and Text::Layout does not rebuild it.
    layout.fonts_ = &fonts;
    layout.source_ = std::string(text);
    layout.style_ = style;
    // The result has no lines and size 0, and Empty() is true.
    if (text.empty() || style.pixelSize < FontLibrary::kMinPixelSize) return layout;

    int size = style.pixelSize;
    if (style.shrinkWidth > 0 && style.wrapWidth <= 0) {
        // Scale down in proportion, then step down while hinting still overflows.
        float measured = Width(fonts, text, size, style.bold);
        float box = static_cast<float>(style.shrinkWidth);
        if (measured > box && measured > 0) {
            // Text 300 pixels wide at size 24 in a box of 200 starts at 24 * 200 / 300 = 16. It
            // does not go below the smallest size, even if the text still overflows there.
            size = std::max(FontLibrary::kMinPixelSize, static_cast<int>(static_cast<float>(size) * box / measured));
            while (size > FontLibrary::kMinPixelSize && Width(fonts, text, size, style.bold) > box) --size;
        }
    }
    TTF_Font* font = fonts.Get(size, style.bold);
    if (!font) return layout;
    layout.pixelSize_ = size;
    layout.lineHeight_ = static_cast<float>(TTF_FontHeight(font));
    layout.lineSkip_ = static_cast<float>(TTF_FontLineSkip(font));

    // Sets only the byte range and width; x depends on the widest line, so positions wait for the
    // second pass.
    auto addLine = [&](size_t begin, size_t end) {
        TextLine line;
        line.begin = begin;
        line.end = end;
        line.rect.w = Width(fonts, text.substr(begin, end - begin), size, style.bold);
        layout.lines_.push_back(line);
    };
    const float wrap = static_cast<float>(style.wrapWidth);
    size_t paragraph = 0;
    // The test is <= so that a final "\n" gives an empty last line: "a\n" becomes [0, 1) and [2,
    // 2).
    while (paragraph <= text.size()) {
        size_t end = text.find('\n', paragraph);
        if (end == std::string_view::npos) end = text.size();
        size_t start = paragraph;
        while (true) {
            // Without wrapping, or when the rest fits, the paragraph ends here. An empty paragraph
            // measures 0 and becomes an empty line.
            if (wrap <= 0 || Width(fonts, text.substr(start, end - start), size, style.bold) <= wrap) {
                addLine(start, end);
                break;
            }
            // The last space after which the line still fits; else inside the word.
            size_t breakAt = std::string_view::npos;
            // Starting at start + 1 keeps a leading space from producing an empty line. The search
            // stops at the first prefix that is too wide.
            for (size_t space = text.find(' ', start + 1); space != std::string_view::npos && space < end; space = text.find(' ', space + 1)) {
                if (Width(fonts, text.substr(start, space - start), size, style.bold) > wrap) break;
                breakAt = space;
            }
            if (breakAt != std::string_view::npos) {
                addLine(start, breakAt);
                // The space is dropped: if "aa bb" is the longest fit in "aa bb cc", the line is
                // [0, 5) and the next starts at 6.
                start = breakAt + 1;
                continue;
            }
            // This first character is taken even if it is wider than the limit; otherwise start
            // would not advance and the loop would not end.
            size_t cut = NextBoundary(text, start);  // at least one character a line
            // Extends the cut character by character while the piece fits. At the end of the text
            // NextBoundary exceeds end, which stops the loop.
            for (size_t next = NextBoundary(text, cut); next <= end; next = NextBoundary(text, next)) {
                if (Width(fonts, text.substr(start, next - start), size, style.bold) > wrap) break;
                cut = next;
                if (next == end) break;
            }
            addLine(start, cut);
            start = cut;
            // A cut that used up the paragraph must not add an empty line after it.
            if (start >= end) break;
        }
        if (end == text.size()) break;
        paragraph = end + 1;
    }

    float blockWidth = 0;
    for (const TextLine& line : layout.lines_) blockWidth = std::max(blockWidth, line.rect.w);
    int h = HorizontalPart(style.alignment);
    for (size_t i = 0; i < layout.lines_.size(); ++i) {
        TextLine& line = layout.lines_[i];
        // Whole pixels, as the rasteriser places each line.
        float spare = blockWidth - line.rect.w;
        // The widest line has no spare room and starts at 0. A centred line with 7 pixels to spare
        // starts at 3.
        line.rect.x = h == 0 ? 0 : h == 1 ? std::floor(spare / 2) : spare;
        line.rect.y = static_cast<float>(i) * layout.lineSkip_;
        line.rect.h = layout.lineHeight_;
        if (i) layout.broken_ += '\n';
        layout.broken_.append(text.substr(line.begin, line.end - line.begin));
    }
    // The last line counts with its height, not its skip: three lines with skip 30 and height 28
    // are 88 high.
    float height = layout.lines_.empty() ? 0 : static_cast<float>(layout.lines_.size() - 1) * layout.lineSkip_ + layout.lineHeight_;
    layout.size_ = {blockWidth, height};
    return layout;
}

// A block larger than the box is not cut: centred, 130 pixels in a box of 100 start 15 to the left
// of it and overhang both sides.
Rect TextLayout::PlaceIn(const Rect& box) const {
    int hp = HorizontalPart(style_.alignment), vp = VerticalPart(style_.alignment);
    // Integer halves, as the renderer places whole pixels.
    float x = hp == 0 ? box.x : hp == 1 ? box.x + std::trunc((box.w - size_.x) / 2) : box.x + box.w - size_.x;
    float y = vp == 0 ? box.y : vp == 1 ? box.y + std::trunc((box.h - size_.y) / 2) : box.y + box.h - size_.y;
    return {x, y, size_.x, size_.y};
}

// Gives one edge more than the line has characters, with the byte offset of each edge at the same
// index in offsets. Each edge comes from measuring the whole prefix, because adding up single
// characters would lose kerning.
std::vector<float> TextLayout::Edges(const TextLine& line, std::vector<size_t>* offsets) const {
    std::vector<float> edges{line.rect.x};
    if (offsets) offsets->assign(1, line.begin);
    std::string_view text(source_);
    for (size_t i = line.begin; i < line.end;) {
        i = std::min(NextBoundary(text, i), line.end);
        edges.push_back(line.rect.x + Width(*fonts_, text.substr(line.begin, i - line.begin), pixelSize_, style_.bold));
        if (offsets) offsets->push_back(i);
    }
    return edges;
}

size_t TextLayout::CaretIndexAt(Vec2 point) const {
    if (lines_.empty()) return 0;
    // Points above the block take the first line and points below it the last. Negative values are
    // caught before the conversion to size_t. With a skip of 30, y 65 is row 2.
    size_t row = point.y <= 0 || lineSkip_ <= 0 ? 0 : std::min(lines_.size() - 1, static_cast<size_t>(point.y / lineSkip_));
    std::vector<size_t> offsets;
    std::vector<float> edges = Edges(lines_[row], &offsets);
    // The nearest edge wins: with edges 0, 10 and 18, x 6 takes the one at 10. On a tie the left
    // edge stays, as the comparison is strict.
    size_t best = 0;
    for (size_t i = 1; i < edges.size(); ++i)
        if (std::abs(edges[i] - point.x) < std::abs(edges[best] - point.x)) best = i;
    return offsets[best];
}

// Unlike CaretIndexAt, this does not snap to the nearest line or edge: beside a line, or in a gap
// between lines, there is no character. Edges are half-open, so a shared edge belongs to the
// character on its right.
long TextLayout::CharacterAt(Vec2 point) const {
    for (const TextLine& line : lines_) {
        if (point.y < line.rect.y || point.y >= line.rect.y + line.rect.h) continue;
        std::vector<size_t> offsets;
        std::vector<float> edges = Edges(line, &offsets);
        for (size_t i = 0; i + 1 < edges.size(); ++i)
            if (point.x >= edges[i] && point.x < edges[i + 1]) return static_cast<long>(offsets[i]);
    }
    return -1;
}

Vec2 TextLayout::CaretPosition(size_t index) const {
    if (lines_.empty()) return {0, 0};
    for (const TextLine& line : lines_) {
        // The first line that ends at or after the index takes it. With lines [0, 5) and [6, 8),
        // index 5 is the end of the first and 6 the start of the second. Where a word was cut, the
        // shared index shows at the end of the upper line.
        if (index > line.end) continue;
        std::size_t from = std::max(index, line.begin);
        float x = line.rect.x + Width(*fonts_, std::string_view(source_).substr(line.begin, from - line.begin), pixelSize_, style_.bold);
        return {x, line.rect.y};
    }
    // An index past the text puts the caret behind the last character.
    const TextLine& last = lines_.back();
    return {last.rect.x + last.rect.w, last.rect.y};
}

std::vector<Rect> TextLayout::RangeRects(size_t begin, size_t end) const {
    std::vector<Rect> rects;
    std::string_view text(source_);
    for (const TextLine& line : lines_) {
        // The range is cut to each line: bytes [3, 7) over lines [0, 5) and [6, 8) give rects for
        // [3, 5) and [6, 7). A range that covers only a line break gives none.
        size_t b = std::max(begin, line.begin), e = std::min(end, line.end);
        if (b >= e) continue;
        float x0 = line.rect.x + Width(*fonts_, text.substr(line.begin, b - line.begin), pixelSize_, style_.bold);
        float x1 = line.rect.x + Width(*fonts_, text.substr(line.begin, e - line.begin), pixelSize_, style_.bold);
        rects.push_back({x0, line.rect.y, x1 - x0, line.rect.h});
    }
    return rects;
}

}  // namespace clavis

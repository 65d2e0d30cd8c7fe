/*
 * Turns a string and its style fields into a laid-out block, draws it with an optional caret, and
 * asks for a redraw when its look changes. Bounds and Draw share the layout cached by Layout,
 * while ScreenLayout and HeightForWidth build their own and leave that cache alone. Each of these
 * paths takes its style from StyleFor, so they agree on wrapping and shrinking. Setters ignore an
 * equal value, store a new one and mark the text dirty if it is active; a new text or font size
 * also alerts the parent's layout group.
 */
#include "engine/ui/Text.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/Painter.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiTree.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutGroup.h"

namespace clavis {

void Text::Register(TypeRegistry& registry) {
    registry.Register<Text>("Text")
        .Inherit<Graphic>(registry)
        .Field("text", &Text::text_)
        .Field("fontSize", &Text::fontSize_)
        .Field("alignment", &Text::alignment_)
        .Field("bold", &Text::bold_)
        .Field("wrap", &Text::wrap_)
        .Field("shrinkToFit", &Text::shrinkToFit_)
        // The size the text is drawn at now, in window pixels at one pixel ratio,
        // after any shrinking to fit (0 when it is not under a canvas).
        .ReadOnly<int>("drawnSize", [](const Text& t) { return t.DrawnSize(); });
}

// Builds a layout on each call, since only the finished layout knows the size left after
// shrinking.
int Text::DrawnSize() const {
    TextLayout layout;
    Rect placed;
    if (!ScreenLayout(layout, placed)) return 0;
    return layout.PixelSize();
}

void Text::SetText(std::string text) {
    // Slider::UpdateVisuals sends its caption on each refresh, even when it formats to the same
    // string; that should cost no redraw.
    if (text == text_) return;
    text_ = std::move(text);
    if (IsActiveAndEnabled()) MarkDirty();
    SizeMayHaveChanged();
}

void Text::SetFontSize(float size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    if (IsActiveAndEnabled()) MarkDirty();
    SizeMayHaveChanged();
}

void Text::SizeMayHaveChanged() {
    // A text whose height its layout group takes from it (fitText) has the group
    // look again; rects alone would not tell it.
    const LayoutElement* element = GetComponent<LayoutElement>();
    // Only the direct parent's group is told, and only if this text's height feeds into it.
    if (!element || !element->fitText || !Owner().Parent()) return;
    if (LayoutGroup* group = Owner().Parent()->GetComponent<LayoutGroup>()) group->Invalidate();
}

// Alignment moves lines within the rect but does not alter the height, so no layout group is told.
void Text::SetAlignment(TextAlignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    if (IsActiveAndEnabled()) MarkDirty();
}

void Text::SetCaretIndex(int index) {
    if (index == caretIndex_) return;
    caretIndex_ = index;
    if (IsActiveAndEnabled()) MarkDirty();
}

TextStyle Text::StyleFor(int pixelSize, int boxWidth) const {
    TextStyle style;
    style.pixelSize = pixelSize;
    style.bold = bold_;
    style.alignment = alignment_;
    // A wrapWidth of 0 means no wrapping, so a wrapping text in a box without width asks for 1
    // pixel instead.
    style.wrapWidth = wrap_ ? std::max(1, boxWidth) : 0;
    style.shrinkWidth = shrinkToFit_ ? boxWidth : 0;
    return style;
}

// The reference is to the cached layout_, which a later call with another font library, text or
// style overwrites; copy it to keep it longer.
const TextLayout& Text::Layout(FontLibrary& fonts, int pixelSize, int boxWidth) const {
    TextStyle style = StyleFor(pixelSize, boxWidth);
    std::string_view shown = LaidOutText();
    // The box width is part of the style only when wrapping or shrinking, so other texts keep
    // their layout when the box changes width. layoutFonts_ starts null, so the first call builds.
    if (layoutFonts_ != &fonts || layoutText_ != shown || !(layout_.Style() == style)) {
        layout_ = TextLayout::Build(fonts, shown, style);
        layoutText_ = shown;
        layoutFonts_ = &fonts;
    }
    return layout_;
}

bool Text::ScreenLayout(TextLayout& layout, Rect& placed) const {
    UiNode node;
    UiContext* context = GetScene().Service<UiContext>();
    if (!context || !UiTree::NodeOf(Owner(), node)) return false;
    // Window pixels per canvas unit.
    float scale = node.canvas->ScaleFactor();
    Rect box{node.worldRect.x * scale, node.worldRect.y * scale, node.worldRect.w * scale, node.worldRect.h * scale};
    // The node's own scale counts as well as the canvas factor: font size 24 at factor 1.5 and
    // scale 2 is set at 72 pixels.
    int pixelSize = static_cast<int>(std::lround(fontSize_ * scale * node.transform.scale.y));
    layout = TextLayout::Build(context->Fonts(), LaidOutText(), StyleFor(pixelSize, static_cast<int>(std::lround(box.w))));
    placed = layout.PlaceIn(box);
    return true;
}

float Text::HeightForWidth(float width) const {
    UiContext* context = GetScene().Service<UiContext>();
    if (!context) return 0;
    int pixelSize = static_cast<int>(std::lround(fontSize_));
    // Rounded down so that lines are not measured with more room than they have: 99.7 counts as
    // 99.
    TextLayout layout = TextLayout::Build(context->Fonts(), LaidOutText(), StyleFor(pixelSize, static_cast<int>(std::floor(width))));
    // A line's worth of slack: drawn at another scale, hinting may break a line differently.
    return layout.Empty() ? 0 : layout.Size().y + layout.LineHeight() * 0.5f;
}

Rect Text::Bounds(Painter& painter, const DrawArea& area) const {
    int pixelSize = static_cast<int>(std::lround(fontSize_ * area.pixelsPerUnit));
    // Draw asks for the same size and width, so for the same area and fonts the second of the two
    // reuses the layout.
    const TextLayout& layout = Layout(painter.Fonts(), pixelSize, static_cast<int>(area.box.w));
    Rect placed = layout.Empty() ? Rect{} : layout.PlaceIn(area.box);
    // An empty text has no rect of its own but can still show a caret, which is placed from the
    // box.
    if (caretIndex_ >= 0) placed = placed.Union(area.box);
    return placed;
}

void Text::Draw(Painter& painter, const DrawArea& area) const {
    Color color = DrawColor();
    // A fully transparent text draws no caret either.
    if (color.a <= 0) return;
    int pixelSize = static_cast<int>(std::lround(fontSize_ * area.pixelsPerUnit));
    const TextLayout& layout = Layout(painter.Fonts(), pixelSize, static_cast<int>(area.box.w));
    Rect placed = layout.PlaceIn(area.box);
    if (!layout.Empty()) painter.DrawText(*this, 0, layout, placed.Position(), color);
    if (caretIndex_ < 0) return;
    // The caret of a one-line input: before byte caretIndex.
    int size = layout.Empty() ? pixelSize : layout.PixelSize();
    // Opened at the size after shrinking, so the caret is as tall as the line it stands in.
    TTF_Font* font = painter.Fonts().Get(size, bold_);
    if (!font) return;
    float lineHeight = static_cast<float>(TTF_FontHeight(font));
    float x, y;
    if (!layout.Empty()) {
        // The index can lie past the end once the text gets shorter: 10 in "abc" puts the caret
        // after the "c".
        Vec2 caret = layout.CaretPosition(std::min(static_cast<size_t>(caretIndex_), text_.size()));
        x = placed.x + caret.x;
        y = placed.y + caret.y;
    } else {
        int h = HorizontalPart(alignment_);
        // With no glyphs to stand beside, the caret goes where the alignment would start them: in
        // a box at x 20, 100 wide, that is 20, 70 or 120.
        x = h == 0 ? area.box.x : h == 1 ? area.box.x + std::trunc(area.box.w / 2) : area.box.x + area.box.w;
        y = area.box.y + std::trunc((area.box.h - lineHeight) / 2);
    }
    // A twelfth of the size wide, but at least one pixel: 2 at size 24, 1 at size 10.
    painter.FillRect({x, y, static_cast<float>(std::max(1, size / 12)), lineHeight}, 0, CornerSet::All, color, color);
}

void Text::MarkDirty() {
    UiNode node;
    if (!UiTree::NodeOf(Owner(), node)) return;
    if (!wrap_ && !shrinkToFit_) {
        node.canvas->MarkDirty();
        return;
    }
    // Kept within its width; lines may stand a little above and below the rect.
    Rect area = node.worldRect;
    // The absolute value keeps a mirrored node from shrinking the area. Font size 24 at scale 1
    // turns a rect at y 100, 30 high, into one at y 76, 78 high.
    float spill = fontSize_ * std::abs(node.transform.scale.y);
    area = {area.x - 2, area.y - spill, area.w + 4, area.h + 2 * spill};
    // Nothing shows outside the clip, so there is nothing to redraw there.
    if (node.clipped) area = area.Intersect(node.clip);
    node.canvas->MarkDirty(area);
}

namespace {
// Read in both directions by Load and Dump. A new alignment needs an entry here, or Load rejects
// its name and Dump writes "middleCenter" for it.
constexpr struct {
    TextAlignment value;
    const char* name;
} kAlignmentNames[] = {
    {TextAlignment::UpperLeft, "upperLeft"},   {TextAlignment::UpperCenter, "upperCenter"},   {TextAlignment::UpperRight, "upperRight"},
    {TextAlignment::MiddleLeft, "middleLeft"}, {TextAlignment::MiddleCenter, "middleCenter"}, {TextAlignment::MiddleRight, "middleRight"},
    {TextAlignment::LowerLeft, "lowerLeft"},   {TextAlignment::LowerCenter, "lowerCenter"},   {TextAlignment::LowerRight, "lowerRight"},
};
}  // namespace

// Names must match exactly, including case. On an error v keeps the value it had.
Status FieldCodec<TextAlignment>::Load(const nlohmann::json& j, TextAlignment& v, LoadContext&) {
    if (j.is_string())
        for (const auto& entry : kAlignmentNames)
            if (j.get<std::string>() == entry.name) { v = entry.value; return {}; }
    return Status::Error("expected an alignment such as \"middleCenter\" or \"upperLeft\"");
}

nlohmann::json FieldCodec<TextAlignment>::Dump(TextAlignment v, const DumpContext&) {
    for (const auto& entry : kAlignmentNames)
        if (entry.value == v) return entry.name;
    return "middleCenter";
}

}  // namespace clavis

/*
 * Draws text with links by cutting each laid-out line at the link edges and painting the pieces as
 * separate runs in the text or link colour. Parsing and runs are cached and rebuilt when their
 * inputs differ. Link rects for data and hit-testing come from ScreenLayout, while Draw places its
 * layout in the given box; both ask the layout for the rects of a link's character range.
 */
#include "engine/ui/RichText.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TypeRegistry.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/Painter.h"
#include "engine/ui/TextLayout.h"

namespace clavis {

void RichText::Register(TypeRegistry& registry) {
    registry.Register<RichText>("RichText")
        .Inherit<Text>(registry)
        .Field("linkColor", &RichText::linkColor_)
        .Field("underlineLinks", &RichText::underlineLinks_)
        .ReadOnly<std::vector<RichTextLinkArea>>("links", [](const RichText& label) {
            std::vector<RichTextLinkArea> areas;
            for (size_t i = 0; i < label.Links().size(); ++i)
                areas.push_back({label.Links()[i].id, label.Links()[i].text, label.LinkRects(i)});
            return areas;
        });
}

const RichTextMarkup& RichText::Parsed() const {
    // The flag makes the first call parse even an empty text, which would otherwise equal the
    // initial parsedFrom_.
    if (!parsedOnce_ || parsedFrom_ != GetText()) {
        parsed_ = ParseRichText(GetText());
        parsedFrom_ = GetText();
        parsedOnce_ = true;
    }
    return parsed_;
}

std::vector<Rect> RichText::LinkRects(size_t index) const {
    const auto& links = Links();
    // An index out of range or a link without text has no rects.
    if (index >= links.size() || links[index].begin == links[index].end) return {};
    TextLayout layout;
    Rect placed;
    if (!ScreenLayout(layout, placed)) return {};
    std::vector<Rect> rects = layout.RangeRects(links[index].begin, links[index].end);
    // The layout's rects are relative to the block; this moves them to where it is placed.
    for (Rect& rect : rects) rect = {rect.x + placed.x, rect.y + placed.y, rect.w, rect.h};
    return rects;
}

int RichText::FindLinkAt(Vec2 windowPoint) const {
    const auto& links = Links();
    if (links.empty()) return -1;
    TextLayout layout;
    Rect placed;
    if (!ScreenLayout(layout, placed)) return -1;
    // The point goes into block coordinates once, instead of every rect being shifted out. Where
    // links overlap, the earlier one wins.
    Vec2 point{windowPoint.x - placed.x, windowPoint.y - placed.y};
    for (size_t i = 0; i < links.size(); ++i)
        for (const Rect& rect : layout.RangeRects(links[i].begin, links[i].end))
            if (rect.Contains(point)) return static_cast<int>(i);
    return -1;
}

Rect RichText::Bounds(Painter& painter, const DrawArea& area) const {
    // The underline sits just below the text's lines, inside a line skip.
    Rect bounds = Text::Bounds(painter, area);
    // At 1.5 pixels per unit this adds 3 pixels, so the redrawn area covers the underline.
    if (!bounds.Empty() && underlineLinks_ && !Links().empty()) bounds = bounds.Expand(std::ceil(area.pixelsPerUnit * 2));
    return bounds;
}

const std::vector<RichText::Run>& RichText::Runs(FontLibrary& fonts, const TextLayout& block) const {
    // Colours are not part of the key because Draw picks them per run. An empty result is not
    // reused but built again.
    if (runsMarkup_ == GetText() && runsText_ == block.BrokenText() && runsStyle_ == block.Style() && !runs_.empty()) return runs_;
    runs_.clear();
    runsMarkup_ = GetText();
    runsText_ = block.BrokenText();
    runsStyle_ = block.Style();
    TextStyle style;
    style.pixelSize = block.PixelSize();
    style.bold = IsBold();
    // The block's alignment is already in the offsets taken from it, so a run must not be aligned
    // a second time.
    style.alignment = TextAlignment::UpperLeft;
    const std::string& visible = VisibleText();
    for (const TextLine& line : block.Lines()) {
        std::vector<size_t> cuts{line.begin, line.end};
        for (const RichTextLink& link : Links())
            for (size_t edge : {link.begin, link.end})
                if (edge > line.begin && edge < line.end) cuts.push_back(edge);
        std::sort(cuts.begin(), cuts.end());
        // Adjacent links share an edge, which would otherwise yield an empty piece.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            size_t begin = cuts[i], end = cuts[i + 1];
            std::vector<Rect> at = block.RangeRects(begin, end);
            if (at.empty()) continue;
            Run run;
            run.layout = TextLayout::Build(fonts, std::string_view(visible).substr(begin, end - begin), style);
            run.offset = {at.front().x, line.rect.y};
            // No piece crosses a link edge, so it lies wholly inside a link or wholly outside.
            for (const RichTextLink& link : Links()) run.link = run.link || (begin >= link.begin && end <= link.end && link.begin < link.end);
            runs_.push_back(std::move(run));
        }
    }
    return runs_;
}

void RichText::Draw(Painter& painter, const DrawArea& area) const {
    if (Links().empty()) {
        Text::Draw(painter, area);
        return;
    }
    Color base = DrawColor();
    if (base.a <= 0) return;
    Color color = linkColor_;
    // Links fade with the text: base alpha 0.5 halves the link colour's alpha.
    color.a *= base.a;
    int pixelSize = static_cast<int>(std::lround(GetFontSize() * area.pixelsPerUnit));
    const TextLayout& layout = Layout(painter.Fonts(), pixelSize, static_cast<int>(area.box.w));
    if (layout.Empty()) return;
    Rect placed = layout.PlaceIn(area.box);
    const std::vector<Run>& runs = Runs(painter.Fonts(), layout);
    // The index is the painter's slot; skipping an empty run leaves its number unused, so the
    // others keep theirs.
    for (size_t i = 0; i < runs.size(); ++i)
        if (!runs[i].layout.Empty())
            painter.DrawText(*this, static_cast<int>(i), runs[i].layout, {placed.x + runs[i].offset.x, placed.y + runs[i].offset.y},
                             runs[i].link ? color : base);
    if (!underlineLinks_ || color.a <= 0) return;
    // One pixel at size 14, two at 28, and never less than one for small text.
    float thickness = std::max(1.0f, std::round(static_cast<float>(layout.PixelSize()) / 14.0f));
    for (const RichTextLink& link : Links()) {
        // A link may give several rects, and each gets its own stroke.
        for (const Rect& rect : layout.RangeRects(link.begin, link.end)) {
            // Just under the baseline: about 0.9 of the line height down.
            float y = placed.y + rect.y + std::round(rect.h * 0.88f);
            painter.FillRect({placed.x + rect.x, y, rect.w, thickness}, 0, CornerSet::All, color, color);
        }
    }
}

// Each rect is written as a plain array of x, y, width and height.
nlohmann::json FieldCodec<RichTextLinkArea>::Dump(const RichTextLinkArea& v, const DumpContext&) {
    nlohmann::json rects = nlohmann::json::array();
    for (const Rect& r : v.rects) rects.push_back({r.x, r.y, r.w, r.h});
    return {{"id", v.id}, {"text", v.text}, {"rects", rects}};
}

}  // namespace clavis

/*
 * Breaks a group's children into lines and gives each child a rectangle. Width reports the size
 * range without breaking lines, while HeightFor and Place both go through Lines, so the measured
 * height and the placement follow the same breaks for the same inner width. HeightFor takes an
 * outer width and removes the padding itself, whereas Place uses its rectangle as it comes. No
 * line is kept between calls; each call measures the children again.
 */
#include "engine/ui/layout/RowLayout.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"

namespace clavis {

void RowLayout::Register(TypeRegistry& registry) {
    registry.Register<RowLayout>("RowLayout")
        .Inherit<LayoutGroup>(registry)
        .Field("wrap", &RowLayout::wrap_)
        .Field("stretchHeight", &RowLayout::stretchHeight_)
        .Field("wrapAlign", &RowLayout::wrapAlign_);
}

AxisSize RowLayout::Width() const {
    AxisSize total;
    bool first = true;
    for (GameObject* item : Items()) {
        AxisSize w = ChildWidth(*item);
        float gap = first ? 0 : GapX();
        // A wrapping row can shrink until its widest child stands alone. Minimums 40 and 60 with
        // gap 10 give 60 with wrap and 110 without.
        total.min = wrap_ ? std::max(total.min, w.min) : total.min + gap + w.min;
        total.preferred += gap + w.preferred;
        total.flexible = std::max(total.flexible, w.flexible);
        first = false;
    }
    total.min += PadX();
    total.preferred += PadX();
    return total;
}

std::vector<RowLayout::Line> RowLayout::Lines(float width) const {
    std::vector<Line> lines;
    std::vector<std::vector<AxisSize>> sizes;
    float used = 0;
    for (GameObject* item : Items()) {
        AxisSize w = ChildWidth(*item);
        // Breaks depend on minimum widths, not preferred ones, so children shrink before they
        // wrap. The 0.01 keeps a rounding error from pushing down a child that fits exactly.
        bool fits = lines.empty() || !wrap_ || used + GapX() + w.min <= width + 0.01f;
        if (lines.empty() || !fits) {
            lines.emplace_back();
            sizes.emplace_back();
            used = w.min;
        } else {
            used += GapX() + w.min;
        }
        lines.back().items.push_back(item);
        sizes.back().push_back(w);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        line.widths = Distribute(sizes[i], width, GapX());
        // A child alone on its line gets at most the row's width, even below its
        // minimum (a group of its own, wrapping, then takes more lines).
        if (wrap_ && line.widths.size() == 1) line.widths[0] = std::min(line.widths[0], width);
        for (size_t j = 0; j < line.items.size(); ++j)
            line.height = std::max(line.height, ChildHeight(*line.items[j], line.widths[j]).preferred);
    }
    return lines;
}

float RowLayout::HeightFor(float width) const {
    float height = 0;
    bool first = true;
    for (const Line& line : Lines(std::max(0.0f, width - PadX()))) {
        height += (first ? 0 : GapY()) + line.height;
        first = false;
    }
    return height + PadY();
}

void RowLayout::Place(const Rect& inner) {
    auto lines = Lines(inner.w);
    // Without fitHeight, the lines share a fixed height: a single line takes all of it.
    bool single = lines.size() == 1 && !fitHeight_;
    float y = inner.y;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        float lineHeight = single ? inner.h : line.height;
        float used = GapX() * float(line.widths.size() - 1);
        for (float w : line.widths) used += w;
        // The first line starts at the left whatever wrapAlign_ is. On a later line with 300
        // available and 200 used, wrapAlign_ 1 shifts the start by 100 and 0.5 by 50.
        float x = inner.x + (i > 0 ? std::max(0.0f, inner.w - used) * wrapAlign_ : 0.0f);
        for (size_t j = 0; j < line.items.size(); ++j) {
            GameObject& item = *line.items[j];
            float w = line.widths[j];
            float h = stretchHeight_ ? lineHeight : std::min(lineHeight, ChildHeight(item, w).preferred);
            PlaceChild(item, {x, y + (lineHeight - h) * 0.5f, w, h});
            x += w + GapX();
        }
        y += lineHeight + GapY();
    }
}

}  // namespace clavis

/*
 * Stacks children downwards at the full inner width; measuring and placing both ask each child for
 * its height at that width, so the two agree.
 */
#include "engine/ui/layout/ColumnLayout.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"

namespace clavis {

void ColumnLayout::Register(TypeRegistry& registry) { registry.Register<ColumnLayout>("ColumnLayout").Inherit<LayoutGroup>(registry); }

AxisSize ColumnLayout::Width() const { return WidestChild(); }

float ColumnLayout::HeightFor(float width) const {
    float inner = std::max(0.0f, width - PadX());
    float height = 0;
    bool first = true;
    for (GameObject* item : Items()) {
        // Three children of 20 with a gap of 5 make 70 before padding.
        height += (first ? 0 : GapX()) + ChildHeight(*item, inner).preferred;
        first = false;
    }
    return height + PadY();
}

void ColumnLayout::Place(const Rect& inner) {
    auto items = Items();
    std::vector<AxisSize> heights;
    for (GameObject* item : items) heights.push_back(ChildHeight(*item, inner.w));
    // Distribute gets the same gap that is added between children below, so sizes and positions
    // match.
    std::vector<float> sizes = Distribute(heights, inner.h, GapX());
    float y = inner.y;
    for (size_t i = 0; i < items.size(); ++i) {
        PlaceChild(*items[i], {inner.x, y, inner.w, sizes[i]});
        y += sizes[i] + GapX();
    }
}

}  // namespace clavis

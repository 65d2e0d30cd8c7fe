/*
 * Arranges children in equal cells, row by row. Columns turns an inner width into a column count,
 * and both HeightFor and Place go through it, so the height asked for matches the rows placed at
 * that width.
 */
#include "engine/ui/layout/GridLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"

namespace clavis {

void GridLayout::Register(TypeRegistry& registry) {
    registry.Register<GridLayout>("GridLayout")
        .Inherit<LayoutGroup>(registry)
        .Field("cellSize", &GridLayout::cellSize_)
        .Field("maxColumns", &GridLayout::maxColumns_)
        .Field("minColumns", &GridLayout::minColumns_);
}

int GridLayout::Columns(float innerWidth) const {
    int count = int(Items().size());
    // n cells need only n - 1 gaps, so one gap is added before dividing: width 320, cells 100 and
    // gap 10 give 330.01 / 110, so 3. The 0.01 absorbs rounding when the cells fit exactly.
    int columns = int(std::floor((innerWidth + GapX() + 0.01f) / std::max(1.0f, cellSize_.x + GapX())));
    if (maxColumns_ > 0) columns = std::min(columns, maxColumns_);
    columns = std::max(columns, minColumns_);
    // The child count has the last word, even over minColumns, and the result is at least 1
    // because callers divide by it.
    return std::clamp(columns, 1, std::max(1, count));
}

AxisSize GridLayout::Width() const {
    int count = int(Items().size());
    int most = maxColumns_ > 0 ? std::min(count, maxColumns_) : count;
    AxisSize w;
    w.min = cellSize_.x + PadX();
    w.preferred = most > 0 ? most * cellSize_.x + (most - 1) * GapX() + PadX() : PadX();
    w.flexible = 1;
    return w;
}

float GridLayout::HeightFor(float width) const {
    int count = int(Items().size());
    if (count == 0) return PadY();
    int columns = Columns(std::max(0.0f, width - PadX()));
    // Rounds up: 7 children in 3 columns take 3 rows.
    int rows = (count + columns - 1) / columns;
    return rows * cellSize_.y + (rows - 1) * GapY() + PadY();
}

void GridLayout::Place(const Rect& inner) {
    auto items = Items();
    int columns = Columns(inner.w);
    float cellWidth = (inner.w - (columns - 1) * GapX()) / float(columns);
    for (size_t i = 0; i < items.size(); ++i) {
        int column = int(i) % columns, row = int(i) / columns;
        PlaceChild(*items[i], {inner.x + column * (cellWidth + GapX()), inner.y + row * (cellSize_.y + GapY()), cellWidth, cellSize_.y});
    }
}

}  // namespace clavis

#pragma once
#include "engine/ui/layout/LayoutGroup.h"

namespace clavis {

// Children in cells of equal size, row by row, as many to a row as fit at the
// cells' minimum width (cellSize x, up to maxColumns when that is above 0); the
// cells then widen to fill the row. Every cell is cellSize y tall, so the grid
// grows downwards as it narrows. With minColumns, a row never holds fewer: where
// they do not fit at cellSize x, the cells narrow instead (a phone's narrow panel
// keeps two buttons side by side).
class GridLayout : public LayoutGroup {
public:
    static void Register(TypeRegistry& registry);

    AxisSize Width() const override;
    float HeightFor(float width) const override;
    // Cells to a row at an inner width.
    int Columns(float innerWidth) const;

protected:
    void Place(const Rect& inner) override;

private:
    Vec2 cellSize_{100, 40};
    int maxColumns_ = 0;
    int minColumns_ = 1;
};

}  // namespace clavis

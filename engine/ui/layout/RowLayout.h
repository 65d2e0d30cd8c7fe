#pragma once
#include "engine/ui/layout/LayoutGroup.h"

namespace clavis {

// Children side by side, left to right, each as wide as Distribute gives it from
// their widths (LayoutGroup::ChildWidth) and as tall as it asks for at that width,
// centred in its line (or the line's full height with stretchHeight).
// With wrap, a child that would not fit at its minimum width starts a new line
// below (a child alone on a line is never made wider than the row); the lines are then spread over the width one by one, so a flexible
// child fills what is left of its line. wrapAlign places the lines after the
// first that do not fill the width: 0 at the left, 1 at the right (a bar's last
// controls stay at its right end when they wrap).
class RowLayout : public LayoutGroup {
public:
    static void Register(TypeRegistry& registry);

    AxisSize Width() const override;
    float HeightFor(float width) const override;

protected:
    void Place(const Rect& inner) override;

private:
    struct Line {
        std::vector<GameObject*> items;
        std::vector<float> widths;
        float height = 0;
    };
    std::vector<Line> Lines(float width) const;

    bool wrap_ = false;
    bool stretchHeight_ = false;
    float wrapAlign_ = 0;
};

}  // namespace clavis

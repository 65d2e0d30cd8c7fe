#pragma once
#include "engine/ui/layout/LayoutGroup.h"

namespace clavis {

// Children one under the other, each across the full inner width. Heights come
// from Distribute over what each child asks for at that width: with room to spare
// flexible children (LayoutElement flexibleHeight) grow; short of room, children
// whose minHeight is below their preferred height give way first.
class ColumnLayout : public LayoutGroup {
public:
    static void Register(TypeRegistry& registry);

    AxisSize Width() const override;
    float HeightFor(float width) const override;

protected:
    void Place(const Rect& inner) override;
};

}  // namespace clavis

#pragma once
#include "engine/ui/layout/LayoutGroup.h"

namespace clavis {

// Bars on the edges and the rest in between, as a window's main screen: children
// whose LayoutElement docks them "top" or "bottom" take their preferred height at
// the full width on that edge, in child order; every other child fills the room
// that is left (they overlap, drawn in child order). Draw order is child order
// whatever the docking, so a bar can come last to be drawn on top.
class DockLayout : public LayoutGroup {
public:
    static void Register(TypeRegistry& registry);

    AxisSize Width() const override;
    float HeightFor(float width) const override;

protected:
    void Place(const Rect& inner) override;
};

}  // namespace clavis

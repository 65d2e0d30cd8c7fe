/*
 * Stacks docked bars inwards from the top and bottom edges and gives the remaining rectangle to
 * each undocked child. The height adds up the bars but takes only the tallest filler, because
 * fillers overlap.
 */
#include "engine/ui/layout/DockLayout.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/layout/LayoutElement.h"

namespace clavis {

void DockLayout::Register(TypeRegistry& registry) { registry.Register<DockLayout>("DockLayout").Inherit<LayoutGroup>(registry); }

namespace {
std::string DockOf(const GameObject& child) {
    const LayoutElement* element = child.GetComponent<LayoutElement>();
    return element ? element->dock : std::string();
}
}  // namespace

AxisSize DockLayout::Width() const {
    AxisSize total = WidestChild();
    total.flexible = 1;  // the filling children take whatever width there is
    return total;
}

float DockLayout::HeightFor(float width) const {
    float inner = std::max(0.0f, width - PadX());
    float docked = 0, fill = 0;
    for (GameObject* item : Items()) {
        float h = ChildHeight(*item, inner).preferred;
        if (DockOf(*item).empty())
            fill = std::max(fill, h);
        else
            docked += h;
    }
    // Bars of 40 and 30 with fillers of 100 and 200 give 270 plus padding.
    return docked + fill + PadY();
}

void DockLayout::Place(const Rect& inner) {
    float top = inner.y, bottom = inner.Bottom();
    auto items = Items();
    for (GameObject* item : items) {
        std::string dock = DockOf(*item);
        if (dock.empty()) continue;
        // Bars never overrun each other: in a height of 100, bars wanting 70 and 50 get 70 and 30.
        float h = std::min(ChildHeight(*item, inner.w).preferred, std::max(0.0f, bottom - top));
        if (dock == "bottom") {
            bottom -= h;
            PlaceChild(*item, {inner.x, bottom, inner.w, h});
        } else {
            PlaceChild(*item, {inner.x, top, inner.w, h});
            top += h;
        }
    }
    // A second pass, because the remaining room is known only once every bar is placed.
    for (GameObject* item : items)
        if (DockOf(*item).empty()) PlaceChild(*item, {inner.x, top, inner.w, std::max(0.0f, bottom - top)});
}

}  // namespace clavis

#pragma once
#include <string>

#include "engine/core/Component.h"

namespace clavis {

class TypeRegistry;

// What a child tells the layout group it sits in about its size, in canvas units.
// Each value left at -1 is taken from the child itself: from its own layout group
// when it has one (a scroll area from the group of its content), else from its
// RectTransform's sizeDelta.
//   min*        the group never makes it smaller (unless the space is not there)
//   preferred*  what it gets when there is room
//   flexible*   its share of the room left over once everyone has their preferred size
//   ignoreLayout  the group leaves it where its RectTransform puts it
//   fitText     a child with a wrapping Text asks for the height its text needs at
//               the width it gets (min and preferred height, unless set)
//   dock        in a DockLayout: "top" or "bottom" takes its preferred height on that
//               edge; "" fills what the docked children leave
class LayoutElement : public Component {
public:
    static void Register(TypeRegistry& registry);

    float minWidth = -1, preferredWidth = -1, flexibleWidth = -1;
    float minHeight = -1, preferredHeight = -1, flexibleHeight = -1;
    bool ignoreLayout = false;
    bool fitText = false;
    std::string dock;
};

}  // namespace clavis

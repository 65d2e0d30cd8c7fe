/*
 * Ties each setting of LayoutElement to the name it is registered under; the component computes
 * nothing itself, and LayoutGroup reads its numbers and flags when it measures children
 * (ChildWidth, ChildHeight) or picks them (TakesPart).
 */
#include "engine/ui/layout/LayoutElement.h"

#include "engine/core/TypeRegistry.h"

namespace clavis {

void LayoutElement::Register(TypeRegistry& registry) {
    registry.Register<LayoutElement>("LayoutElement")
        .Field("minWidth", &LayoutElement::minWidth)
        .Field("preferredWidth", &LayoutElement::preferredWidth)
        .Field("flexibleWidth", &LayoutElement::flexibleWidth)
        .Field("minHeight", &LayoutElement::minHeight)
        .Field("preferredHeight", &LayoutElement::preferredHeight)
        .Field("flexibleHeight", &LayoutElement::flexibleHeight)
        .Field("ignoreLayout", &LayoutElement::ignoreLayout)
        .Field("fitText", &LayoutElement::fitText)
        .Field("dock", &LayoutElement::dock);
}

}  // namespace clavis

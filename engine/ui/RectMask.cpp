/*
 * Marks the root canvas for redraw when a mask is switched on or off, since clipping then changes
 * although no rect has moved.
 */
#include "engine/ui/RectMask.h"

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void RectMask::Register(TypeRegistry& registry) { registry.Register<RectMask>("RectMask"); }

void RectMask::OnEnable() {
    if (Canvas* canvas = UiTree::RootCanvasOf(Owner())) canvas->MarkDirty();
}

void RectMask::OnDisable() {
    if (Canvas* canvas = UiTree::RootCanvasOf(Owner())) canvas->MarkDirty();
}

}  // namespace clavis

/*
 * Answers whether a layout's inputs moved by comparing a remembered snapshot with the present
 * state and replacing it on a difference. A missing canvas or context counts as version 0.
 */
#include "engine/ui/LayoutWatch.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiTree.h"

namespace clavis {

bool LayoutWatch::Changed(const Component& owner) {
    const Canvas* canvas = UiTree::RootCanvasOf(owner.Owner());
    const UiContext* context = owner.GetScene().Service<UiContext>();
    uint64_t layout = canvas ? canvas->LayoutVersion() : 0;
    uint64_t screen = context ? context->Version() : 0;
    const auto& children = owner.Owner().Children();
    // The size test comes first because the loop below indexes both lists with the same i.
    bool same = seen_ && layout == layoutVersion_ && screen == screenVersion_ && children.size() == children_.size();
    for (size_t i = 0; same && i < children.size(); ++i)
        same = children_[i].first == children[i].get() && children_[i].second == children[i]->ActiveSelf();
    if (same) return false;
    seen_ = true;
    layoutVersion_ = layout;
    screenVersion_ = screen;
    // Order counts too, and the remembered pointers are compared by address, never followed.
    children_.clear();
    for (const auto& child : children) children_.emplace_back(child.get(), child->ActiveSelf());
    return true;
}

}  // namespace clavis

/*
 * Works out where the objects of a canvas lie by handing a UiNode down the tree: RootNode starts
 * at the root canvas, and ChildNode derives transform, rect and clip from the parent's node. Walk
 * does this for a canvas's active objects, NodeOf for the single path down to one object. Results
 * are computed afresh on each call.
 */
#include "engine/ui/UiTree.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"

namespace clavis {

namespace {

UiNode RootNode(Canvas& canvas) {
    UiNode node;
    node.object = &canvas.Owner();
    node.canvas = &canvas;
    Vec2 size = canvas.Size();
    node.rect = {0, 0, size.x, size.y};
    node.worldRect = node.rect;
    return node;
}

void WalkChildren(const UiNode& parent, const std::function<bool(const UiNode&)>& visit) {
    for (const auto& child : parent.object->Children()) {
        if (!child->ActiveSelf() || child->IsDestroyed()) continue;
        UiNode node = UiTree::ChildNode(parent, *child);
        if (visit(node)) WalkChildren(node, visit);
    }
}

}  // namespace

Canvas* UiTree::RootCanvasOf(const GameObject& object) {
    Canvas* root = nullptr;
    // Climbs to the top without stopping at the first canvas, so with nested canvases the
    // outermost one wins.
    for (const GameObject* o = &object; o; o = o->Parent())
        if (Canvas* canvas = o->GetComponent<Canvas>()) root = canvas;
    return root;
}

UiNode UiTree::ChildNode(const UiNode& parent, GameObject& object) {
    UiNode node;
    node.object = &object;
    node.canvas = parent.canvas;
    node.clipped = parent.clipped;
    node.clip = parent.clip;
    if (auto* rt = object.GetComponent<RectTransform>()) {
        // Canvas scale times parent scale: a ScaleFactor of 2 under a parent scale of 0.5 gives 1.
        // Rects without a minimum pixel width get a plain 1.
        float pixelsPerUnit = rt->GetMinPixelWidth() > 0 && parent.canvas ? parent.canvas->ScaleFactor() * parent.transform.scale.x : 1.0f;
        RectTransform::Layout layout = rt->ComputeLayout(parent.rect, pixelsPerUnit);
        // The pivot becomes the node's origin, so it stays in place whatever the local scale is.
        node.transform.origin = parent.transform.Apply(layout.pivotInParent);
        Vec2 scale = rt->GetLocalScale();
        node.transform.scale = {parent.transform.scale.x * scale.x, parent.transform.scale.y * scale.y};
        node.rect = layout.rect;
    } else {
        node.transform = parent.transform;
        node.rect = parent.rect;
    }
    node.worldRect = node.transform.Apply(node.rect);
    if (auto* mask = object.GetComponent<RectMask>(); mask && mask->Enabled()) {
        // A nested mask can only narrow the clip: 0..100 from above and 50..150 here leave
        // 50..100.
        node.clip = node.clipped ? node.clip.Intersect(node.worldRect) : node.worldRect;
        node.clipped = true;
    }
    return node;
}

bool UiTree::NodeOf(const GameObject& object, UiNode& node) {
    std::vector<GameObject*> chain;
    Canvas* root = nullptr;
    size_t rootIndex = 0;
    for (GameObject* o = const_cast<GameObject*>(&object); o; o = o->Parent()) {
        chain.push_back(o);
        if (Canvas* canvas = o->GetComponent<Canvas>()) {
            root = canvas;
            rootIndex = chain.size() - 1;
        }
    }
    if (!root) return false;
    node = RootNode(*root);
    // The chain runs upwards from the object, so it is replayed backwards: for {label, panel,
    // canvas} rootIndex is 2, and panel (1) then label (0) are placed. Unlike Walk, this does not
    // skip inactive objects.
    for (size_t i = rootIndex; i-- > 0;) node = ChildNode(node, *chain[i]);
    return true;
}

void UiTree::Walk(Canvas& canvas, const std::function<bool(const UiNode&)>& visit) {
    UiNode root = RootNode(canvas);
    if (visit(root)) WalkChildren(root, visit);
}

}  // namespace clavis

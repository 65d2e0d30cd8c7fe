#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/ui/DirtyRegion.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {

class TypeRegistry;
class UiContext;

// A UI root. Its objects are laid out in canvas units on a reference layout
// (1280×720 by default) that is scaled to the window: the scale is
// 2^lerp(log2(windowW/refW), log2(windowH/refH), matchWidthOrHeight), and the
// canvas then spans the whole window (windowSize / scale units), so anchored
// rects follow the window's shape. minScaleFactor keeps the scale from falling
// below it in small windows (type and controls stay big enough to read and hit;
// the canvas then spans fewer units and the layout groups make do with them).
// fingerMinScaleFactor is the floor instead where it is higher and the screen is
// worked with fingers (UiContext::FingerScreen): a phone's small screen keeps its
// type and its controls as big as a finger needs. Only a canvas with no canvas
// above it is a root; a canvas inside another one is laid out like a plain object.
//
// The canvas also collects what changed since it was last drawn (DirtyRegion);
// components report their changes through MarkDirty.
class Canvas : public Component {
public:
    static void Register(TypeRegistry& registry);

    Vec2 GetReferenceResolution() const { return referenceResolution_; }
    void SetReferenceResolution(Vec2 size);
    float GetMatchWidthOrHeight() const { return matchWidthOrHeight_; }
    float GetMinScaleFactor() const { return minScaleFactor_; }
    void SetMinScaleFactor(float scale);
    float GetFingerMinScaleFactor() const { return fingerMinScaleFactor_; }
    int GetSortOrder() const { return sortOrder_; }
    void SetSortOrder(int order);

    bool IsRoot() const;
    // Window pixels per canvas unit.
    float ScaleFactor() const;
    // The canvas's own rect is (0, 0, Size()).
    Vec2 Size() const;
    Vec2 WindowToCanvas(Vec2 windowPoint) const;
    Vec2 CanvasToWindow(Vec2 canvasPoint) const;

    // Something inside changed: a rect of it (canvas units), or all of it.
    void MarkDirty(const Rect& canvasRect) { dirty_.Add(canvasRect); }
    void MarkDirty() { dirty_.AddAll(); }
    DirtyRegion& Dirty() { return dirty_; }

    // Raised whenever a rect inside is placed anew (RectTransform) or the reference
    // changes: layout components look again only when it moved on.
    uint64_t LayoutVersion() const { return layoutVersion_; }
    void LayoutChanged() { ++layoutVersion_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    UiContext* Context() const;

    Vec2 referenceResolution_{1280, 720};
    float matchWidthOrHeight_ = 0.5f;
    float minScaleFactor_ = 0;  // window pixels per canvas unit; 0: no floor
    float fingerMinScaleFactor_ = 0;  // the same, on a screen worked with fingers
    int sortOrder_ = 0;
    DirtyRegion dirty_;
    uint64_t layoutVersion_ = 0;
};

}  // namespace clavis

/*
 * Scales a reference layout to the window and converts points between window pixels and canvas
 * units. Size and both conversions go through ScaleFactor, which works from the UiContext's
 * current window size at each call, so no stored scale can go stale after a resize. Enabling and
 * disabling add the canvas to that context and remove it.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/UiContext.h"

namespace clavis {

void Canvas::Register(TypeRegistry& registry) {
    registry.Register<Canvas>("Canvas")
        .Field("referenceResolution", &Canvas::referenceResolution_)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight_)
        .Field("minScaleFactor", &Canvas::minScaleFactor_)
        .Field("fingerMinScaleFactor", &Canvas::fingerMinScaleFactor_)
        .Field("sortOrder", &Canvas::sortOrder_);
}

UiContext* Canvas::Context() const { return Owner().GetScene().Service<UiContext>(); }

void Canvas::SetReferenceResolution(Vec2 size) {
    referenceResolution_ = size;
    LayoutChanged();
    MarkDirty();
}

void Canvas::SetMinScaleFactor(float scale) {
    minScaleFactor_ = scale;
    LayoutChanged();
    MarkDirty();
}

void Canvas::SetSortOrder(int order) {
    sortOrder_ = order;
    // No LayoutChanged here: the order moves no rect, so a redraw is enough.
    MarkDirty();
}

bool Canvas::IsRoot() const {
    for (const GameObject* object = Owner().Parent(); object; object = object->Parent())
        if (object->GetComponent<Canvas>()) return false;
    return true;
}

float Canvas::ScaleFactor() const {
    UiContext* context = Context();
    if (!context || referenceResolution_.x <= 0 || referenceResolution_.y <= 0) return 1.0f;
    Vec2 window = context->WindowSize();
    // Keeps zero and negative sizes out of the log2 calls below.
    if (window.x <= 0 || window.y <= 0) return 1.0f;
    float logW = std::log2(window.x / referenceResolution_.x);
    float logH = std::log2(window.y / referenceResolution_.y);
    float match = std::clamp(matchWidthOrHeight_, 0.0f, 1.0f);
    const float floor = context->FingerScreen() ? std::max(minScaleFactor_, fingerMinScaleFactor_) : minScaleFactor_;
    // Blending logarithms makes doubling and halving cancel out: a 2560×720 window on 1280×720
    // with match 0.5 gives logs 1 and 0, so 2^0.5, about 1.41. The floor comes last and can only
    // raise that.
    return std::max(std::exp2(logW + (logH - logW) * match), floor);
}

Vec2 Canvas::Size() const {
    UiContext* context = Context();
    if (!context) return referenceResolution_;
    float scale = ScaleFactor();
    // Dividing is safe from zero, as exp2 gives a positive scale.
    return context->WindowSize() * (1.0f / scale);
}

Vec2 Canvas::WindowToCanvas(Vec2 windowPoint) const { return windowPoint * (1.0f / ScaleFactor()); }

Vec2 Canvas::CanvasToWindow(Vec2 canvasPoint) const { return canvasPoint * ScaleFactor(); }

void Canvas::OnEnable() {
    if (UiContext* context = Context()) context->AddCanvas(*this);
    MarkDirty();
}

void Canvas::OnDisable() {
    if (UiContext* context = Context()) context->RemoveCanvas(*this);
}

}  // namespace clavis

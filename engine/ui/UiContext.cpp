/*
 * Holds a scene's window size, pixel ratio, canvas list and lazily opened fonts. The constructor
 * publishes the object as a scene service and the destructor withdraws it. SetScreen, AddCanvas
 * and RemoveCanvas raise version_ when they change something, so a reader can compare numbers to
 * see that a redraw is due.
 */
#include "engine/ui/UiContext.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontLibrary.h"

namespace clavis {

UiContext::UiContext(Scene& scene, Vec2 windowSize, float pixelRatio)
    : scene_(scene), windowSize_(windowSize), pixelRatio_(pixelRatio > 0 ? pixelRatio : 1.0f) {
    scene_.SetService<UiContext>(this);
}

UiContext::~UiContext() {
    // Another context may have taken over the service since; then its registration must stay.
    if (scene_.Service<UiContext>() == this) scene_.SetService<UiContext>(nullptr);
}

FontLibrary& UiContext::Fonts() {
    if (!fonts_) fonts_ = std::make_unique<FontLibrary>("DejaVu Sans", fontFinder_);
    return *fonts_;
}

void UiContext::SetScreen(Vec2 windowSize, float pixelRatio) {
    if (pixelRatio <= 0) pixelRatio = 1.0f;
    if (windowSize == windowSize_ && pixelRatio == pixelRatio_) return;
    windowSize_ = windowSize;
    pixelRatio_ = pixelRatio;
    ++version_;
}

std::vector<Canvas*> UiContext::RootCanvases() const {
    std::vector<Canvas*> roots;
    for (const auto& ref : canvases_) {
        Canvas* canvas = ref.Get();
        if (canvas && canvas->IsActiveAndEnabled() && canvas->IsRoot()) roots.push_back(canvas);
    }
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->GetSortOrder() < b->GetSortOrder(); });
    return roots;
}

void UiContext::AddCanvas(Canvas& canvas) {
    // Removing first keeps a canvas listed once and moves it to the end, its place among canvases
    // of equal sort order.
    RemoveCanvas(canvas);
    canvases_.push_back(Ref<Canvas>(std::static_pointer_cast<Canvas>(canvas.shared_from_this())));
    ++version_;
}

void UiContext::RemoveCanvas(Canvas& canvas) {
    // Empty refs are swept out too, so version_ can rise although this canvas was not listed.
    auto dead = [&](const Ref<Canvas>& ref) { return !ref || ref.Get() == &canvas; };
    auto it = std::remove_if(canvases_.begin(), canvases_.end(), dead);
    if (it != canvases_.end()) {
        canvases_.erase(it, canvases_.end());
        ++version_;
    }
}

}  // namespace clavis

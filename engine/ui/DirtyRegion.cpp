/*
 * Keeps the changed rects few and free of overlaps, and ignores new ones once everything is
 * marked.
 */
#include "engine/ui/DirtyRegion.h"

namespace clavis {

void DirtyRegion::Add(const Rect& rect) {
    if (all_ || rect.Empty()) return;
    Rect merged = rect;
    // Absorb every rect the growing one touches; repeat until nothing more overlaps.
    bool grew = true;
    while (grew) {
        grew = false;
        for (size_t i = 0; i < rects_.size(); ++i) {
            if (rects_[i].Overlaps(merged)) {
                merged = merged.Union(rects_[i]);
                rects_.erase(rects_.begin() + static_cast<long>(i));
                grew = true;
                // The erase shifted the indexes and the grown rect may touch ones already passed,
                // so the scan starts again from the first.
                break;
            }
        }
    }
    rects_.push_back(merged);
    if (rects_.size() > kMaxRects) {
        Rect box;
        for (const auto& r : rects_) box = box.Union(r);
        rects_.assign(1, box);
    }
}

}  // namespace clavis

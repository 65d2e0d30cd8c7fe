#include "engine/ui/DirtyRegion.h"

namespace clavis {

namespace {
float Area(const Rect& r) { return r.w * r.h; }
}  // namespace

void DirtyRegion::Add(const Rect& rect) {
    if (all_ || rect.Empty()) return;
    Rect merged = rect;
    // Absorb every rect the growing one overlaps where their union covers no more than
    // the two apart (a wide band and a tall key beside it stay two rects: their
    // bounding box would redraw much that did not change); repeat until nothing more
    // is absorbed. Rects left overlapping are each redrawn whole, which is correct.
    bool grew = true;
    while (grew) {
        grew = false;
        for (size_t i = 0; i < rects_.size(); ++i) {
            if (rects_[i].Overlaps(merged) && Area(merged.Union(rects_[i])) <= Area(merged) + Area(rects_[i])) {
                merged = merged.Union(rects_[i]);
                rects_.erase(rects_.begin() + static_cast<long>(i));
                grew = true;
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

#pragma once
#include <vector>

#include "engine/ui/UiGeometry.h"

namespace clavis {

// What has to be drawn again: a few rectangles (canvas units), or everything.
// Overlapping rectangles are merged where their bounding box is no larger than the
// two together; past kMaxRects the region becomes one bounding box, so a burst of
// changes never costs more than one full pass.
class DirtyRegion {
public:
    static constexpr size_t kMaxRects = 8;

    void Add(const Rect& rect);
    void AddAll() { all_ = true; rects_.clear(); }
    void Clear() { all_ = false; rects_.clear(); }

    bool IsEmpty() const { return !all_ && rects_.empty(); }
    bool IsAll() const { return all_; }
    const std::vector<Rect>& Rects() const { return rects_; }

private:
    bool all_ = false;
    std::vector<Rect> rects_;
};

}  // namespace clavis

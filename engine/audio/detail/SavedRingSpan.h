#pragma once
#include <algorithm>
#include <vector>

namespace clavis::audio::detail {

// A copy of a run of cells of a ring buffer, put back later: what a peek writes
// into a delay line's future cells is undone with it. Reserve on the main thread;
// Save and Restore never allocate.
class SavedRingSpan {
public:
    void Reserve(int cells) { values_.assign(static_cast<size_t>(std::max(cells, 0)), 0.0f); }

    // Saves `count` cells (at most the reserve and the ring's size) from `from` on,
    // wrapping at `size`.
    void Save(float* ring, int size, int from, int count) {
        ring_ = ring;
        size_ = size;
        from_ = from;
        count_ = std::min({count, static_cast<int>(values_.size()), size});
        for (int i = 0, at = from; i < count_; ++i, at = at + 1 == size ? 0 : at + 1) values_[i] = ring[at];
    }

    void Restore() {
        for (int i = 0, at = from_; i < count_; ++i, at = at + 1 == size_ ? 0 : at + 1) ring_[at] = values_[i];
        count_ = 0;
    }

private:
    std::vector<float> values_;
    float* ring_ = nullptr;
    int size_ = 1;
    int from_ = 0;
    int count_ = 0;
};

}  // namespace clavis::audio::detail

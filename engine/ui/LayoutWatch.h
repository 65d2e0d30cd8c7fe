#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace clavis {

class Component;
class GameObject;

// Tells a component that places rects (layout groups, scroll views) whether
// anything it depends on may have changed since it last looked: a rect of its
// canvas placed anew, the screen, or which of its object's children are active.
// An idle frame then costs a few comparisons instead of a walk of the tree.
class LayoutWatch {
public:
    // True the first time and whenever something changed; it then remembers the
    // state as seen now.
    bool Changed(const Component& owner);
    // Forget what was seen: the next Changed is true.
    void Reset() { seen_ = false; }

private:
    bool seen_ = false;
    uint64_t layoutVersion_ = 0;
    uint64_t screenVersion_ = 0;
    std::vector<std::pair<const GameObject*, bool>> children_;
};

}  // namespace clavis

/*
 * Keeps the fingers now touching in a small list, searched by device and finger together, and
 * numbers each one.
 */
#include "engine/input/TouchIdMap.h"

#include <algorithm>

namespace clavis {

int TouchIdMap::Acquire(int64_t device, int64_t finger) {
    // A repeated touch-down keeps its id instead of adding a second entry.
    if (auto existing = Find(device, finger)) return *existing;
    // Counts up to the first unused id: with 0 and 2 taken, it stops at 1.
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; })) ++id;
    fingers_.push_back({device, finger, id});
    return id;
}

std::optional<int> TouchIdMap::Find(int64_t device, int64_t finger) const {
    for (const auto& f : fingers_)
        if (f.device == device && f.finger == finger) return f.id;
    return std::nullopt;
}

std::optional<int> TouchIdMap::Release(int64_t device, int64_t finger) {
    for (auto it = fingers_.begin(); it != fingers_.end(); ++it) {
        if (it->device == device && it->finger == finger) {
            // Copied first, since erase invalidates the iterator.
            int id = it->id;
            fingers_.erase(it);
            return id;
        }
    }
    return std::nullopt;
}

}  // namespace clavis

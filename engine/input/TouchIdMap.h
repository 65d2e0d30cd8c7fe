#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace clavis {

// Gives every finger that touches the screen a small pointer id (0, 1, 2...), the
// lowest one free when it goes down, kept until it lifts. The platform names
// fingers by a device id and a finger id, both 64-bit and not reused predictably.
class TouchIdMap {
public:
    int Acquire(int64_t device, int64_t finger);
    std::optional<int> Find(int64_t device, int64_t finger) const;
    // Forgets the finger; returns the id it had.
    std::optional<int> Release(int64_t device, int64_t finger);
    void Clear() { fingers_.clear(); }

private:
    struct Finger {
        int64_t device;
        int64_t finger;
        int id;
    };
    std::vector<Finger> fingers_;
};

}  // namespace clavis

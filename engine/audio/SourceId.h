#pragma once
#include <cstdint>

namespace clavis::audio {

// Handle of an audio source. The generation makes a handle go stale when its
// source is destroyed, even if the slot is reused; every call with a stale or
// default handle does nothing.
struct SourceId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: no source

    bool Valid() const { return generation != 0; }
    friend bool operator==(const SourceId&, const SourceId&) = default;
};

}  // namespace clavis::audio

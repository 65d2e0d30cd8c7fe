#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace clavis::bench {

// Order statistics of a set of latencies in frames (nearest-rank percentiles).
struct LatencyStats {
    size_t count = 0;
    int64_t min = 0;
    int64_t p1 = 0;
    int64_t median = 0;
    int64_t p99 = 0;
    int64_t max = 0;
    int64_t Jitter() const { return p99 - p1; }

    static LatencyStats Of(std::vector<int64_t> frames);
};

}  // namespace clavis::bench

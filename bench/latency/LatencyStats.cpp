/*
 * Sorts the latencies once and picks each percentile by nearest rank, so it is a value that was
 * really measured; an empty set gives zeros.
 */
#include "bench/latency/LatencyStats.h"

#include <algorithm>
#include <cmath>

namespace clavis::bench {

LatencyStats LatencyStats::Of(std::vector<int64_t> frames) {
    LatencyStats stats;
    stats.count = frames.size();
    if (frames.empty()) return stats;
    std::sort(frames.begin(), frames.end());
    auto rank = [&](double percent) {
        // With 10 values, 1% gives rank 1 and 99% gives rank 10.
        size_t index = static_cast<size_t>(std::ceil(percent / 100.0 * double(frames.size())));
        return frames[std::clamp<size_t>(index, 1, frames.size()) - 1];
    };
    stats.min = frames.front();
    stats.p1 = rank(1);
    stats.median = rank(50);
    stats.p99 = rank(99);
    stats.max = frames.back();
    return stats;
}

}  // namespace clavis::bench

/*
 * Runs a RenderQueue on one thread and checks the order in which its jobs come out. Enqueue,
 * Prioritize and Cancel set up groups of notes by instrument, and Pop then reveals the resulting
 * order as instrument and note pairs.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/audio/bank/detail/RenderQueue.h"

namespace clavis::audio::detail {
namespace {

std::vector<std::pair<int, int>> Drain(RenderQueue& queue, size_t count) {
    std::vector<std::pair<int, int>> order;
    // The count is tested before Pop, so no further Pop is tried once enough jobs are out.
    RenderJob job;
    while (order.size() < count && queue.Pop(job)) order.emplace_back(job.instrument, job.note);
    return order;
}

TEST(RenderQueue, RequestedInstrumentAndKeyComeFirst) {
    RenderQueue queue;
    queue.Enqueue(0, 1, {60, 61, 62}, false);
    queue.Enqueue(1, 1, {50, 51, 52}, false);
    queue.Prioritize(1, 52);
    queue.Enqueue(2, 1, {40}, true);
    queue.Enqueue(0, 1, {63}, false);  // joins its group, which keeps its place
    using P = std::pair<int, int>;
    // Prioritize moved group 1 ahead of group 0 and note 52 ahead of 50 and 51; the later urgent
    // group 2 still overtakes both.
    EXPECT_EQ(Drain(queue, 8), (std::vector<P>{{2, 40}, {1, 52}, {1, 50}, {1, 51}, {0, 60}, {0, 61}, {0, 62}, {0, 63}}));
}

TEST(RenderQueue, CancelDropsAGroupAndStopEndsWaiting) {
    RenderQueue queue;
    queue.Enqueue(0, 4, {60, 61}, false);
    queue.Enqueue(1, 7, {50}, false);
    queue.Cancel(0);
    queue.Prioritize(0, 60);  // nothing left to move
    RenderJob job;
    ASSERT_TRUE(queue.Pop(job));
    EXPECT_EQ(job.instrument, 1);
    EXPECT_EQ(job.note, 50);
    // The second argument of Enqueue travels with each job, so 7 comes back here.
    EXPECT_EQ(job.generation, 7u);
    queue.Stop();
    EXPECT_FALSE(queue.Pop(job));
}

}  // namespace
}  // namespace clavis::audio::detail

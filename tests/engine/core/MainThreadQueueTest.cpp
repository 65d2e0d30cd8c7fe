/*
 * Exercises a queue that other threads post work to and one thread runs. TryPost refuses work past
 * the bound and counts it, while Post queues regardless. RunPending runs what is queued and logs
 * the refusals; WaitUntil sleeps until a post or a wake.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/MainThreadQueue.h"

namespace clavis {
namespace {

TEST(MainThreadQueue, StreamsAreBoundedCountedAndReportedWhileMustArriveWorkAlwaysArrives) {
    MainThreadQueue queue(4);
    int ran = 0;
    int accepted = 0;
    // Posts 0 to 3 fill the four places and add 1 each; posts 4 and 5 return false, so accepted
    // ends at 4.
    for (int i = 0; i < 6; ++i) accepted += queue.TryPost([&] { ++ran; });
    EXPECT_EQ(accepted, 4);
    EXPECT_EQ(queue.Dropped(), 2u);
    queue.Post([&] { ran += 100; });  // beyond the bound, still queued

    testing::internal::CaptureStderr();
    EXPECT_EQ(queue.RunPending(), 5);
    std::string log = testing::internal::GetCapturedStderr();
    // Four accepted increments plus the 100 from Post; a refused one that still ran would push
    // this past 104.
    EXPECT_EQ(ran, 104);
    EXPECT_NE(log.find("[warning] 2 events from other threads were dropped"), std::string::npos) << log;

    // Reported once; room again once the main thread has caught up.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(queue.TryPost([] {}));
    queue.RunPending();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MainThreadQueue, WaitEndsAtAPostOrAWakeFromAnotherThread) {
    MainThreadQueue queue;
    for (bool wake : {false, true}) {
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (wake)
                queue.Wake();
            else
                queue.Post([] {});
        });
        auto start = std::chrono::steady_clock::now();
        bool pending = queue.WaitUntil(start + std::chrono::seconds(30));
        other.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << wake;
        // A bare wake ends the wait with nothing to run, so only the post returns true.
        EXPECT_EQ(pending, !wake);
        queue.RunPending();
    }
}

TEST(MainThreadQueue, ManyPostersNeverLoseMustArriveWork) {
    MainThreadQueue queue(8);
    std::atomic<bool> done{false};
    int ran = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // A plain int is enough for ran: only mainThread runs these increments, and the
                // test reads it after the join.
                queue.Post([&] { ++ran; });
                queue.TryPost([] {});
            }
        });
    // The one thread that runs the work, as the main thread does: it runs what the
    // posters left once they are done too.
    std::thread mainThread([&] {
        while (!done) queue.RunPending();
        queue.RunPending();
    });
    for (auto& poster : posters) poster.join();
    done = true;
    mainThread.join();
    // 4 posters times 500 posts; the TryPost work adds nothing, however much of it is dropped.
    EXPECT_EQ(ran, 2000);
}

}  // namespace
}  // namespace clavis

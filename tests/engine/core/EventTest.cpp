/*
 * Exercises Event through its public calls: delivery in subscription order, removal by id, and
 * changes made during a raise or from several threads. The id that Subscribe returns is what a
 * test keeps to remove that callback later. Each test builds its own event, so no subscribers
 * carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/Event.h"

namespace clavis::test {
namespace {

TEST(Event, SubscribersAreCalledInOrderUntilTheyUnsubscribe) {
    Event<const std::string&> event;
    std::vector<std::string> calls;
    EXPECT_FALSE(event.HasSubscribers());
    event.Raise("nobody hears this");
    auto first = event.Subscribe([&](const std::string& s) { calls.push_back("1:" + s); });
    auto second = event.Subscribe([&](const std::string& s) { calls.push_back("2:" + s); });
    event.Subscribe({});  // empty: never called
    event.Raise("a");
    event.Unsubscribe(first);
    event.Unsubscribe(first);  // twice: nothing more
    event.Raise("b");
    event.Unsubscribe(second);
    event.Raise("c");
    EXPECT_EQ(calls, (std::vector<std::string>{"1:a", "2:a", "2:b"}));
}

TEST(Event, ACallbackMayUnsubscribeItselfWhileRaised) {
    Event<int> event;
    std::vector<int> seen;
    // Declared before subscribing because the callback captures it by reference. The callback
    // first reads it inside Raise, when the returned id has already been stored.
    Event<int>::SubscriptionId self = 0;
    self = event.Subscribe([&](int v) {
        seen.push_back(v);
        event.Unsubscribe(self);
    });
    event.Subscribe([&](int v) { seen.push_back(10 * v); });
    event.Raise(1);
    event.Raise(2);
    // Raise(1) gives 1 and 10, Raise(2) only 20: a removal in mid-raise must not skip the next
    // subscriber.
    EXPECT_EQ(seen, (std::vector<int>{1, 10, 20}));
}

TEST(Event, ChangesFromManyThreadsAreNeverLost) {
    Event<int> event;
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            std::vector<Event<int>::SubscriptionId> mine;
            for (int i = 0; i < kEach; ++i) mine.push_back(event.Subscribe([](int) {}));
            // Every other one leaves again, while the other threads keep changing the list.
            for (size_t i = 0; i < mine.size(); i += 2) event.Unsubscribe(mine[i]);
        });
    for (auto& thread : threads) thread.join();
    // 8 threads times 200 subscriptions, half of them removed, leaves 800.
    EXPECT_EQ(event.SubscriberCount(), static_cast<size_t>(kThreads * kEach / 2));
}

}  // namespace
}  // namespace clavis::test

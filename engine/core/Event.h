#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/AtomicSharedPtr.h"

namespace clavis {

// A list of callbacks raised together, safe to subscribe to and unsubscribe from
// on any thread: each change builds a new list and swaps it in with one atomic
// compare-and-swap, retried until no other change came in between. Raising walks
// the list as it was when the raise began, so a callback may subscribe or
// unsubscribe (itself included) without disturbing the raise in progress.
// An empty callback is never called.
template <class... Args>
class Event {
public:
    using Callback = std::function<void(Args...)>;
    using SubscriptionId = uint64_t;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The id unsubscribes it again; 0 is never an id.
    SubscriptionId Subscribe(Callback callback) {
        SubscriptionId id = nextId_.fetch_add(1, std::memory_order_relaxed);
        Change([&](List& list) { list.push_back(Subscriber{id, callback}); });
        return id;
    }
    // Unknown ids (already gone) are ignored.
    void Unsubscribe(SubscriptionId id) {
        Change([&](List& list) { std::erase_if(list, [id](const Subscriber& s) { return s.id == id; }); });
    }

    bool HasSubscribers() const {
        auto list = list_.Load();
        return list && !list->empty();
    }
    size_t SubscriberCount() const {
        auto list = list_.Load();
        return list ? list->size() : 0;
    }

    void Raise(Args... args) const {
        std::shared_ptr<const List> list = list_.Load();
        if (!list) return;
        for (const Subscriber& subscriber : *list)
            if (subscriber.callback) subscriber.callback(args...);
    }

private:
    struct Subscriber {
        SubscriptionId id;
        Callback callback;
    };
    using List = std::vector<Subscriber>;

    template <class Edit>
    void Change(Edit edit) {
        std::shared_ptr<const List> expected = list_.Load();
        for (;;) {
            auto changed = std::make_shared<List>(expected ? *expected : List{});
            edit(*changed);
            if (list_.CompareExchange(expected, std::shared_ptr<const List>(std::move(changed)))) return;
        }
    }

    AtomicSharedPtr<const List> list_;
    std::atomic<SubscriptionId> nextId_{1};
};

}  // namespace clavis

#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clavis {

// Owns what the runtime builds and tears it down in the reverse order of
// construction: whatever is added later may rely on what was added before, for as
// long as it lives. Besides objects it takes teardown steps (close the sound device
// once nothing that feeds it is left), which run in the same order.
class OwnedServices {
public:
    OwnedServices() = default;
    OwnedServices(const OwnedServices&) = delete;
    OwnedServices& operator=(const OwnedServices&) = delete;
    ~OwnedServices() { TearDown(); }

    // Takes `object` (may be null) and gives it back.
    template <typename T>
    T* Own(std::unique_ptr<T> object) {
        T* raw = object.get();
        if (raw) steps_.emplace_back([held = std::shared_ptr<T>(std::move(object))]() mutable { held.reset(); });
        return raw;
    }
    template <typename T, typename... Args>
    T& Make(Args&&... args) {
        return *Own(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Runs `step` at teardown, after everything added later has gone.
    void AtTearDown(std::function<void()> step) { steps_.push_back(std::move(step)); }

    void TearDown() {
        while (!steps_.empty()) {
            auto step = std::move(steps_.back());
            steps_.pop_back();
            step();
        }
    }

private:
    std::vector<std::function<void()>> steps_;
};

}  // namespace clavis

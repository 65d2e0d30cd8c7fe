#pragma once
#include <atomic>
#include <memory>
#include <version>

namespace clavis {

// A shared pointer that any thread may load and swap. It is std::atomic<std::shared_ptr>
// where the standard library has it; elsewhere (the browser build's library) the older
// atomic free functions on a plain shared_ptr do the same job.
template <class T>
class AtomicSharedPtr {
public:
    std::shared_ptr<T> Load() const {
#if defined(__cpp_lib_atomic_shared_ptr)
        return value_.load();
#else
        return std::atomic_load(&value_);
#endif
    }

    // Replaces `expected` with `desired` when it still holds `expected`; otherwise
    // `expected` becomes what it holds. May fail spuriously: call it in a loop.
    bool CompareExchange(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
#if defined(__cpp_lib_atomic_shared_ptr)
        return value_.compare_exchange_weak(expected, std::move(desired));
#else
        return std::atomic_compare_exchange_weak(&value_, &expected, std::move(desired));
#endif
    }

private:
#if defined(__cpp_lib_atomic_shared_ptr)
    std::atomic<std::shared_ptr<T>> value_;
#else
    std::shared_ptr<T> value_;
#endif
};

}  // namespace clavis

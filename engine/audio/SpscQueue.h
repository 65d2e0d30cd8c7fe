#pragma once
#include <atomic>
#include <cstddef>
#include <memory>

namespace clavis::audio {

// Bounded single-producer/single-consumer ring of trivially copyable items.
// One thread pushes, one other thread pops; neither ever blocks, locks or allocates.
// The capacity is fixed at construction (rounded up to a power of two).
template <class T>
class SpscQueue {
public:
    explicit SpscQueue(size_t capacity) {
        size_t size = 2;
        while (size < capacity) size *= 2;
        items_ = std::make_unique<T[]>(size);
        mask_ = size - 1;
    }

    // Producer: false when full (the item is not queued).
    bool Push(const T& item) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) > mask_) return false;
        items_[tail & mask_] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer: false when empty.
    bool Pop(T& item) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        item = items_[head & mask_];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    size_t Capacity() const { return mask_ + 1; }

private:
    std::unique_ptr<T[]> items_;
    size_t mask_ = 0;
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace clavis::audio

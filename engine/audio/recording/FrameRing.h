#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace clavis::audio {

// A lock-free single-producer/single-consumer ring of stereo frames (interleaved
// floats), fixed in size at construction. The audio thread writes whole blocks;
// a writer thread reads them out. Neither side ever blocks, locks or allocates.
class FrameRing {
public:
    explicit FrameRing(size_t frames) {
        size_t size = 2;
        while (size < frames) size *= 2;
        data_ = std::make_unique<float[]>(2 * size);
        mask_ = size - 1;
    }

    size_t Capacity() const { return mask_ + 1; }
    // Frames written and not read yet (either side may ask).
    size_t Readable() const { return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire); }

    // Producer: the whole block, or nothing (false) when it does not fit.
    bool Write(const float* left, const float* right, size_t frames) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t head = head_.load(std::memory_order_acquire);
        if (Capacity() - (tail - head) < frames) return false;
        for (size_t i = 0; i < frames; ++i) {
            const size_t at = ((tail + i) & mask_) * 2;
            data_[at] = left[i];
            data_[at + 1] = right[i];
        }
        tail_.store(tail + frames, std::memory_order_release);
        return true;
    }

    // Consumer: up to maxFrames frames, interleaved; returns how many.
    size_t Read(float* interleaved, size_t maxFrames) {
        const size_t head = head_.load(std::memory_order_relaxed);
        const size_t tail = tail_.load(std::memory_order_acquire);
        const size_t frames = std::min(maxFrames, tail - head);
        for (size_t i = 0; i < frames; ++i) {
            const size_t at = ((head + i) & mask_) * 2;
            interleaved[2 * i] = data_[at];
            interleaved[2 * i + 1] = data_[at + 1];
        }
        head_.store(head + frames, std::memory_order_release);
        return frames;
    }

private:
    std::unique_ptr<float[]> data_;
    size_t mask_ = 0;
    alignas(64) std::atomic<size_t> head_{0};  // next frame to read
    alignas(64) std::atomic<size_t> tail_{0};  // next frame to write
};

}  // namespace clavis::audio

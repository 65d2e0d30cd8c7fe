/*
 * Guards a table of atomics with a sequence counter: writers make it odd, store the fields, then
 * make it even again, and Lookup discards what it read if the counter was odd or has changed. The
 * reader therefore never waits, and writers must not overlap each other.
 */
#include "engine/audio/InputStartTable.h"

namespace clavis::audio {

void InputStartTable::Publish(bool enabled, std::span<const Entry, kCodes> entries,
                              std::span<const Velocity, kCodes> byVelocity) {
    const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    // Orders the odd counter before the field stores, so a reader that sees a new field also sees
    // that the counter moved.
    std::atomic_thread_fence(std::memory_order_release);
    enabled_.store(enabled, std::memory_order_relaxed);
    for (int code = 0; code < kCodes; ++code) {
        slots_[code].store(entries[code].slot, std::memory_order_relaxed);
        volumes_[code].store(entries[code].volume, std::memory_order_relaxed);
        tones_[code].store(entries[code].tone, std::memory_order_relaxed);
        volumeByVelocity_[code].store(byVelocity[code].volume, std::memory_order_relaxed);
        toneByVelocity_[code].store(byVelocity[code].tone, std::memory_order_relaxed);
    }
    sequence_.store(sequence + 2, std::memory_order_release);
}

void InputStartTable::Disable() {
    const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    // The entries stay as they were; this flag alone makes Lookup return nothing until the next
    // Publish with enabled true.
    enabled_.store(false, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
}

std::optional<InputStartTable::Entry> InputStartTable::Lookup(int code, int velocity) const {
    if (code < 0 || code >= kCodes || velocity < 0 || velocity >= kCodes) return std::nullopt;
    const uint32_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u) return std::nullopt;
    const bool enabled = enabled_.load(std::memory_order_relaxed);
    // A volume of 0.8 with a velocity factor of 0.5 gives 0.4. A zero tone on either side gives 0,
    // meaning no filter.
    Entry entry{slots_[code].load(std::memory_order_relaxed),
                volumes_[code].load(std::memory_order_relaxed) * volumeByVelocity_[velocity].load(std::memory_order_relaxed),
                tones_[code].load(std::memory_order_relaxed) * toneByVelocity_[velocity].load(std::memory_order_relaxed)};
    // Keeps the field loads ahead of the second counter load; without it a mixed entry could pass
    // the check.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before) return std::nullopt;
    if (!enabled || entry.slot == kNoSlot) return std::nullopt;
    return entry;
}

}  // namespace clavis::audio

/*
 * Carries MIDI events of varying size from one producer thread to one consumer thread through a
 * byte buffer. Write copies an event in past the published position and then moves write_; Read
 * copies it out and then moves read_, which frees the room. The positions keep counting up and are
 * masked only to address memory, so their difference is the fill level and a full ring differs
 * from an empty one.
 */
#include "engine/midi/MidiEventRing.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace clavis::midi {

// A request for 100 bytes gives a capacity of 128 and a mask of 127. mask_ is declared before
// data_, so it is already set when it sizes the array.
MidiEventRing::MidiEventRing(size_t capacityBytes)
    : mask_(std::bit_ceil(std::max(capacityBytes, sizeof(Header) * 2)) - 1), data_(new uint8_t[mask_ + 1]()) {}

void MidiEventRing::LockMemory() { ::mlock(data_.get(), Capacity()); }

void MidiEventRing::CopyIn(size_t at, const void* from, size_t size) {
    const size_t start = at & mask_;
    // An event may wrap around the end: with a capacity of 64, 16 bytes at position 60 go as 4 at
    // the end and 12 at the front.
    const size_t first = std::min(size, Capacity() - start);
    std::memcpy(data_.get() + start, from, first);
    std::memcpy(data_.get(), static_cast<const uint8_t*>(from) + first, size - first);
}

void MidiEventRing::CopyOut(size_t at, void* to, size_t size) const {
    const size_t start = at & mask_;
    const size_t first = std::min(size, Capacity() - start);
    std::memcpy(to, data_.get() + start, first);
    std::memcpy(static_cast<uint8_t*>(to) + first, data_.get(), size - first);
}

bool MidiEventRing::Write(const Header& header, std::span<const uint8_t> bytes) {
    if (bytes.size() != header.size) return false;
    const size_t write = write_.load(std::memory_order_relaxed);
    // Pairs with the release store in Read: room counts as free only after the consumer has
    // finished copying out of it.
    const size_t read = read_.load(std::memory_order_acquire);
    const size_t need = sizeof(Header) + bytes.size();
    if (Capacity() - (write - read) < need) return false;
    CopyIn(write, &header, sizeof header);
    if (stepHook_) stepHook_(stepContext_, Step::HeaderCopied);
    CopyIn(write + sizeof header, bytes.data(), bytes.size());
    if (stepHook_) stepHook_(stepContext_, Step::BytesCopied);
    write_.store(write + need, std::memory_order_release);  // the event becomes visible whole
    return true;
}

bool MidiEventRing::Read(Header& header, std::span<uint8_t> bytes) {
    const size_t read = read_.load(std::memory_order_relaxed);
    const size_t available = write_.load(std::memory_order_acquire) - read;
    if (available < sizeof(Header)) return false;
    // Read into a local first, so a false return leaves the caller's header and read_ unchanged
    // and the same event is offered again.
    Header next;
    CopyOut(read, &next, sizeof next);
    // The producer publishes whole events only, so a header's bytes are always there;
    // checking anyway keeps a reader from ever running past what was written.
    if (available < sizeof(Header) + next.size || bytes.size() < next.size) return false;
    CopyOut(read + sizeof next, bytes.data(), next.size);
    header = next;
    read_.store(read + sizeof(Header) + next.size, std::memory_order_release);
    return true;
}

bool MidiEventRing::Empty() const {
    return write_.load(std::memory_order_acquire) == read_.load(std::memory_order_acquire);
}

}  // namespace clavis::midi

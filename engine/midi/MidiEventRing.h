#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace clavis::midi {

// A lock-free single-producer, single-consumer ring of MIDI events: a real-time
// thread (the JACK process callback) writes, a reader thread takes them out.
//
// Framing: an event is its header and its bytes, copied into the ring and then made
// visible by one store of the write position, so the reader either sees all of an
// event or none of it. The reader takes an event only when its header and all of
// its bytes are there. Write and Read never allocate, lock or call the system.
class MidiEventRing {
public:
    struct Header {
        uint32_t frame = 0;       // the device's frame time of the event (JACK's frame clock)
        uint32_t size = 0;        // bytes of the message that follow
        int64_t steadyNanos = 0;  // steady clock when the producer took the event
    };

    // Producer steps, for a test to stretch the time between them.
    enum class Step : uint8_t { HeaderCopied, BytesCopied };
    using StepHook = void (*)(void* context, Step step);

    // `capacityBytes` is rounded up to a power of two; events use sizeof(Header) plus
    // their size.
    explicit MidiEventRing(size_t capacityBytes);

    // Producer. False (and nothing written) when the event does not fit now.
    bool Write(const Header& header, std::span<const uint8_t> bytes);

    // Consumer. The next whole event: its header, and its bytes in `bytes` (which must
    // hold kMaxEventBytes, or the event's size). False when no whole event is there.
    bool Read(Header& header, std::span<uint8_t> bytes);

    // Either thread: true when the consumer would find nothing.
    bool Empty() const;
    size_t Capacity() const { return mask_ + 1; }
    // The largest event that can ever be written.
    size_t MaxEventBytes() const { return Capacity() - sizeof(Header); }

    // Locks the ring's memory into RAM (no page fault on the real-time thread). Best effort.
    void LockMemory();

    // Test seam: called by Write between its steps, on the producer's thread. Set it
    // before the producer starts.
    void SetStepHook(StepHook hook, void* context) {
        stepHook_ = hook;
        stepContext_ = context;
    }

private:
    void CopyIn(size_t at, const void* from, size_t size);
    void CopyOut(size_t at, void* to, size_t size) const;

    size_t mask_;
    std::unique_ptr<uint8_t[]> data_;
    // Free-running byte counts; only the producer stores write_, only the consumer read_.
    alignas(64) std::atomic<size_t> write_{0};
    alignas(64) std::atomic<size_t> read_{0};
    StepHook stepHook_ = nullptr;
    void* stepContext_ = nullptr;
};

}  // namespace clavis::midi

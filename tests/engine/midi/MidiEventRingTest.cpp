/*
 * Checks that a byte ring between one writing and one reading thread keeps events whole, in order
 * and without lost wake-ups. In the threaded test the producer writes numbered events whose size
 * and content follow from the number, and the reader recomputes both to detect damage. A step hook
 * delays the producer inside its writes, while a small ring forces wrapping and full-ring retries.
 * The second test works on one thread and covers the size limits and refused writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "engine/midi/MidiEventRing.h"
#include "engine/midi/ReaderWake.h"

namespace clavis::midi {
namespace {

// Event n: its size and its bytes follow from n alone, so the reader can check each
// event it takes. Mostly channel messages, now and then a long SysEx.
uint32_t SizeOf(uint32_t n) { return n % 97 == 0 ? 200 + n % 300 : 1 + n % 3; }
// The cast keeps the low eight bits: for n = 10 and i = 0, 310 becomes 54.
uint8_t ByteOf(uint32_t n, uint32_t i) { return static_cast<uint8_t>(n * 31 + i * 7); }

// Stretches the producer between its steps at pseudo-random moments: a spin, a
// yield, or now and then a real sleep, so the reader runs in every gap.
struct Stretcher {
    // The fixed seed gives the same sequence of rolls on each run, though thread timing still
    // varies.
    std::minstd_rand random{12345};
    static void Hook(void* self, MidiEventRing::Step) {
        auto& stretcher = *static_cast<Stretcher*>(self);
        const uint32_t roll = stretcher.random() % 1000;
        if (roll < 2) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        } else if (roll < 50) {
            std::this_thread::yield();
        } else if (roll < 150) {
            // The signal fence keeps the compiler from removing the otherwise empty loop.
            for (int i = 0; i < 200; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
        }
    }
};

TEST(MidiEventRing, KeepsItsFramingOverAMillionEventsWithTheProducerDelayedBetweenSteps) {
    constexpr uint32_t kEvents = 1000000;
    MidiEventRing ring(2048);  // small: it wraps and fills all the time
    Stretcher stretcher;
    // Set before the producer thread starts, so the hook is in place for its first write.
    ring.SetStepHook(&Stretcher::Hook, &stretcher);
    ReaderWake wake;
    std::atomic<bool> done{false};
    uint32_t fullRetries = 0;

    std::thread producer([&] {
        std::vector<uint8_t> bytes;
        for (uint32_t n = 0; n < kEvents; ++n) {
            bytes.resize(SizeOf(n));
            for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = ByteOf(n, i);
            MidiEventRing::Header header{n, static_cast<uint32_t>(bytes.size()), int64_t{n} * 3};
            while (!ring.Write(header, bytes)) {
                // A refused write leaves the event to be tried again. Waking the reader here lets
                // it make room.
                ++fullRetries;
                wake.Notify();
                std::this_thread::yield();
            }
            wake.Notify();
        }
        // Set after the last write, so a reader that sees it knows that no more events will come.
        done = true;
        wake.WakeNow();
    });

    std::vector<uint8_t> bytes(ring.MaxEventBytes());
    uint32_t next = 0;
    uint32_t badFrames = 0, badBytes = 0, timeouts = 0;
    while (next < kEvents) {
        MidiEventRing::Header header;
        if (!ring.Read(header, bytes)) {
            // The order matters: once done is true, an empty ring stays empty. This ends the loop
            // if events were lost, and the check on next then fails instead of the test hanging.
            if (done && ring.Empty()) break;
            // A lost wake would leave the reader asleep for the whole timeout.
            if (!wake.Wait(std::chrono::milliseconds(5000), [&] { return !ring.Empty(); })) ++timeouts;
            continue;
        }
        if (header.frame != next || header.size != SizeOf(next) || header.steadyNanos != int64_t{next} * 3) {
            ++badFrames;
            // Taking up the number that was read keeps one lost event from counting every later
            // one as bad.
            next = header.frame;
        }
        for (uint32_t i = 0; i < header.size && i < bytes.size(); ++i)
            if (bytes[i] != ByteOf(next, i)) {
                ++badBytes;
                break;
            }
        ++next;
    }
    producer.join();
    EXPECT_EQ(next, kEvents) << "every event arrived";
    EXPECT_EQ(badFrames, 0u);
    EXPECT_EQ(badBytes, 0u);
    EXPECT_EQ(timeouts, 0u) << "no wake was lost";
    EXPECT_GT(fullRetries, 0u) << "the ring was full at times (the test covers a full ring)";
    EXPECT_TRUE(ring.Empty());
}

TEST(MidiEventRing, AnEventThatDoesNotFitIsRefusedWholeAndNothingHalfIsRead) {
    MidiEventRing ring(64);
    ASSERT_EQ(ring.Capacity(), 64u);
    const std::vector<uint8_t> big(ring.MaxEventBytes() + 1, 0x42);
    EXPECT_FALSE(ring.Write({1, static_cast<uint32_t>(big.size()), 0}, big)) << "larger than the ring";
    const std::vector<uint8_t> note{0x90, 0x3C, 0x64};
    EXPECT_FALSE(ring.Write({1, 2, 0}, note)) << "a header that disagrees with its bytes";
    EXPECT_TRUE(ring.Empty());

    int written = 0;
    while (ring.Write({uint32_t(written), 3, 0}, note)) ++written;
    // With a 16-byte header a record takes 19 bytes, so 64 / 19 gives three records. The 7 bytes
    // left over must not take part of a fourth.
    EXPECT_EQ(written, int(64 / (sizeof(MidiEventRing::Header) + 3)));

    std::vector<uint8_t> out(ring.MaxEventBytes());
    MidiEventRing::Header header;
    for (int n = 0; n < written; ++n) {
        ASSERT_TRUE(ring.Read(header, out));
        EXPECT_EQ(header.frame, uint32_t(n));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + header.size), note);
    }
    EXPECT_FALSE(ring.Read(header, out));

    // The ring has been filled and drained by now, so the longest event must fit wherever the
    // earlier records left its positions.
    const std::vector<uint8_t> longest(ring.MaxEventBytes(), 0x07);
    EXPECT_TRUE(ring.Write({9, static_cast<uint32_t>(longest.size()), 0}, longest)) << "the longest event fits an empty ring";
    ASSERT_TRUE(ring.Read(header, out));
    EXPECT_EQ(header.size, longest.size());
}

}  // namespace
}  // namespace clavis::midi

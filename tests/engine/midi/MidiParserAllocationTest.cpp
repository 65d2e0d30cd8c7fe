#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engine/midi/MidiParser.h"

// Counts allocations made on this thread while `counting` is set, to hold the
// parser to its promise that Push never allocates.
namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The library's temporary buffers (std::stable_sort's) come from the nothrow form and
// go back through the deletes above, so it must come from malloc too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace clavis::midi {
namespace {

TEST(MidiParser, PushNeverAllocatesEvenForSysExUpToTheBound) {
    MidiParser parser(256);
    counting = true;
    allocations = 0;
    int messages = 0;
    for (int round = 0; round < 50; ++round) {
        const uint8_t notes[] = {0x90, 0x3C, 0x64, 0x3E, 0xF8, 0x64, 0x80, 0x3C, 0x00, 0xE0, 0x00, 0x40};
        for (uint8_t byte : notes) messages += parser.Push(byte).message ? 1 : 0;
        parser.Push(0xF0);
        for (int i = 0; i < 254; ++i) parser.Push(static_cast<uint8_t>(i & 0x7F));  // exactly fills the bound
        messages += parser.Push(0xF7).message ? 1 : 0;
        parser.Push(0xF0);
        for (int i = 0; i < 1000; ++i) parser.Push(0x11);  // oversized
        parser.Push(0xF7);
    }
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(messages, 50 * 6);
}

}  // namespace
}  // namespace clavis::midi

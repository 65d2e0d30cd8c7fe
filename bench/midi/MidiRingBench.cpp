// The real-time side of the JACK MIDI input, per cycle that carries MIDI: one event
// written into the ring, then the wake of the reader thread.
//
//   BM_WakeBySemaphoreRelease   the old wake: a semaphore released every cycle. The
//                               release from zero is a futex wake, a system call,
//                               whether or not the reader sleeps.
//   BM_WakeNobodyWaits          ReaderWake::Notify while the reader is awake (busy
//                               with the last event): a fence and a load, no call.
//   BM_RingWriteAndRead         one three-byte event in and out of the ring.
//
// Run it under `strace -f -c -e trace=futex` to count the system calls.
#include <benchmark/benchmark.h>

#include <semaphore>

#include "engine/midi/MidiEventRing.h"
#include "engine/midi/ReaderWake.h"

using namespace clavis::midi;

static void BM_WakeBySemaphoreRelease(benchmark::State& state) {
    std::counting_semaphore<1 << 30> wake{0};
    for (auto _ : state) {
        wake.release();
        // The reader takes the count back while it is awake, so the next release
        // starts from zero again, as it did once a cycle.
        state.PauseTiming();
        wake.acquire();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WakeBySemaphoreRelease);

static void BM_WakeNobodyWaits(benchmark::State& state) {
    ReaderWake wake;
    for (auto _ : state) wake.Notify();
}
BENCHMARK(BM_WakeNobodyWaits);

static void BM_RingWriteAndRead(benchmark::State& state) {
    MidiEventRing ring(1 << 16);
    const uint8_t note[3] = {0x90, 0x3C, 0x64};
    uint8_t out[64];
    MidiEventRing::Header header{0, 3, 0};
    for (auto _ : state) {
        ring.Write(header, note);
        ring.Read(header, out);
        benchmark::DoNotOptimize(out[1]);
    }
}
BENCHMARK(BM_RingWriteAndRead);

BENCHMARK_MAIN();

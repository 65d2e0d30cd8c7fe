// Renders on a thread of its own with every feature of the engine in use, while
// counting every heap allocation, free and mutex lock made on that thread.
//
// The counting replaces operator new/delete and malloc/free for the whole test
// program and interposes pthread_mutex_lock/trylock; only a thread that set
// tWatched is counted.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "AudioTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define CLAVIS_COUNTING 0  // the sanitizer owns the allocator
#else
#define CLAVIS_COUNTING 1
#endif

namespace {
// Each thread has its own flag, so setting it in one leaves the allocations and locks of the
// others uncounted.
thread_local bool tWatched = false;
// These are constant-initialised, so they are usable even when malloc is called before the
// program's dynamic initialisation.
std::atomic<long> gAllocations{0};
std::atomic<long> gFrees{0};
std::atomic<long> gLocks{0};
}  // namespace

#if CLAVIS_COUNTING
extern "C" {
// The C library's own entry points. The replacements below must forward to these, because calling
// malloc or free by its usual name would lead back into the replacement.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    if (tWatched) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    if (tWatched) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    // Counted as one allocation whether or not the block moves; a release of the old block inside
    // the library is not counted as a free.
    if (tWatched) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void free(void* pointer) {
    // Freeing null does nothing, so it is not counted.
    if (tWatched && pointer) gFrees.fetch_add(1, std::memory_order_relaxed);
    __libc_free(pointer);
}
}  // extern "C"

namespace {
using LockFn = int (*)(pthread_mutex_t*);
// RTLD_NEXT searches the libraries after this program, which finds the real function; an ordinary
// lookup could return the replacement itself and recurse without end.
LockFn ResolveLock(const char* name) { return reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, name)); }
// Resolved while the program starts, or at the first call if that comes sooner.
LockFn gRealLock = ResolveLock("pthread_mutex_lock");
LockFn gRealTryLock = ResolveLock("pthread_mutex_trylock");
}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (tWatched) gLocks.fetch_add(1, std::memory_order_relaxed);
    // The pointer is null from static initialisation until it is resolved, so this check also
    // works for a lock taken by an earlier initialiser.
    if (!gRealLock) gRealLock = ResolveLock("pthread_mutex_lock");
    return gRealLock(mutex);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    // Counts the attempt, whether or not the mutex is obtained.
    if (tWatched) gLocks.fetch_add(1, std::memory_order_relaxed);
    if (!gRealTryLock) gRealTryLock = ResolveLock("pthread_mutex_trylock");
    return gRealTryLock(mutex);
}

// Goes straight to the library's allocator: through the replaced malloc, one new would be counted
// twice. A size of 0 becomes 1, since new must return a non-null pointer.
void* operator new(size_t size) {
    if (tWatched) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (tWatched) gAllocations.fetch_add(1, std::memory_order_relaxed);
    // The nothrow form reports failure by returning null instead of throwing.
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(size_t size, std::align_val_t align) {
    if (tWatched) gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    // posix_memalign is not among the replaced functions, so the request is counted once, just
    // above. Its memory may be released with the ordinary free, which is why the aligned deletes
    // below can share the plain one.
    if (posix_memalign(&p, static_cast<size_t>(align), size ? size : 1) != 0) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
// Every other form of delete ends up here, so each release is counted exactly once.
void operator delete(void* p) noexcept {
    if (tWatched && p) gFrees.fetch_add(1, std::memory_order_relaxed);
    __libc_free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { operator delete(p); }
#endif

namespace clavis::audio::test {
namespace {

// How far each counter moved while a function ran, not its running total.
struct Counts {
    long allocations;
    long frees;
    long locks;
};

template <class Fn>
Counts CountOnWatchedThread(Fn&& fn) {
    // The flag is raised inside the new thread and lowered before it ends, so the cost of starting
    // and tearing down the thread stays out of the result. Joining first makes the final counts
    // complete.
    const long a = gAllocations.load(), f = gFrees.load(), l = gLocks.load();
    std::thread thread([&] {
        tWatched = true;
        fn();
        tWatched = false;
    });
    thread.join();
    return {gAllocations.load() - a, gFrees.load() - f, gLocks.load() - l};
}

// A zero from the rendering test means something only if the counters work, so known operations
// are counted here first.
TEST(RealtimeSafety, TheCountersSeeAllocationsAndLocks) {
    if (!CLAVIS_COUNTING) GTEST_SKIP() << "allocation counting is off under the address sanitizer";
    std::mutex mutex;
    std::mutex other;
    const Counts counts = CountOnWatchedThread([&] {
        delete new int(3);
        std::free(std::malloc(16));
        std::lock_guard lock(mutex);
        if (other.try_lock()) other.unlock();
    });
    // One new and one malloc make two allocations, matched by two frees. The lock_guard and the
    // try_lock make two locks; unlocking is not counted.
    EXPECT_EQ(counts.allocations, 2);
    EXPECT_EQ(counts.frees, 2);
    EXPECT_EQ(counts.locks, 2);
}

// This thread plays the part of the game, pressing keys and changing clips, sources and mixer
// values, while a watched thread renders without pause. Only the watched thread is counted, so
// this one may allocate and lock freely.
TEST(RealtimeSafety, RenderingNeverAllocatesFreesOrLocks) {
    if (!CLAVIS_COUNTING) GTEST_SKIP() << "allocation counting is off under the address sanitizer";
    AudioEngine engine;
    Result<Mixer*> instrument = engine.LoadMixer(MixerAsset("InstrumentMixer.json"));
    Result<Mixer*> accompaniment = engine.LoadMixer(MixerAsset("AccompanimentMixer.json"));
    ASSERT_TRUE(instrument.Ok()) << instrument.Message();
    ASSERT_TRUE(accompaniment.Ok()) << accompaniment.Message();

    constexpr int kKeys = 37;
    std::vector<std::shared_ptr<Clip>> setA, setB;
    for (int k = 0; k < kKeys; ++k) {
        // One semitone per key over three octaves: 65.4 Hz at key 0 and about 523 Hz at key 36.
        const double hz = 65.4 * std::pow(2.0, k / 12.0);
        // Rates, lengths and channel counts are mixed on purpose: every third clip is at 44100 Hz,
        // every fourth is mono, and lengths run from 0.4 to 0.76 s.
        setA.push_back(MakeClip(SineData(hz, 0.4 + 0.01 * k, k % 3 == 0 ? 44100 : 48000, k % 4 == 0 ? 1 : 2)));
        setB.push_back(MakeClip(SineData(hz * 1.01, 0.3, 22050, 2)));
    }
    std::vector<std::shared_ptr<Clip>> late;  // PCM arrives while notes wait for it
    for (int k = 0; k < 8; ++k) late.push_back(std::make_shared<Clip>("late"));
    std::vector<SourceId> keys;
    for (int k = 0; k < kKeys; ++k) {
        SourceId id = engine.CreateSource();
        engine.SetOutput(id, *instrument);
        engine.SetClip(id, setA[k]);
        keys.push_back(id);
    }
    SourceId drums = engine.CreateSource();
    engine.SetOutput(drums, *accompaniment);
    engine.SetLoop(drums, true);
    // The accompaniment's group stretches time: this source plays through SoundTouch.
    std::vector<std::shared_ptr<Clip>> loops = {MakeClip(BurstData(120.0, 0.1, 0.5)), MakeClip(SineData(220.0, 0.7, 44100, 2))};
    engine.SetClip(drums, loops[0]);

    engine.AttachDevice(48000, RenderThread::Device);
    // Recording: the audio thread fills the ring, then (nobody reads it) counts what does not fit.
    engine.Tap().Arm();
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<float> loudest{0.0f};
    // Holds 2000 stereo frames, the largest block used below. It is allocated here so that the
    // watched thread never has to.
    std::vector<float> buffer(2 * 2000);
    const long allocationsBefore = gAllocations.load(), freesBefore = gFrees.load(), locksBefore = gLocks.load();
    std::thread render([&] {
        tWatched = true;
        const int sizes[] = {64, 128, 256, 441, 1024, 2000, 32};
        // The peak is kept in a local variable and published once after the last block.
        float peak = 0.0f;
        for (long i = 0; !stop.load(std::memory_order_acquire); ++i) {
            const int frames = sizes[i % 7];
            engine.Render(buffer.data(), frames);
            for (int s = 0; s < 2 * frames; ++s) peak = std::max(peak, std::abs(buffer[s]));
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
        loudest.store(peak);
        tWatched = false;
    });

    Mixer* mix = *instrument;
    // Each row holds a parameter and the two values it is switched between, as text.
    const char* switches[][3] = {{"InstrumentReverb", "0", "-10000"}, {"InstrumentDelay", "1", "0"},
                                 {"InstrumentDelay2", "0.6", "0"}, {"InstrumentFlange", "1", "0"}};
    // This thread's own record of each key's volume, used to step the fades.
    std::vector<float> volumes(kKeys, 0.0f);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Runs until three seconds have passed and 2000 blocks are rendered, so a slow machine still
    // gets enough blocks.
    for (int step = 0; std::chrono::steady_clock::now() < until || blocks.load() < 2000; ++step) {
        // 7 and 37 share no factor, so the order 0, 7, 14, 21, 28, 35, 5 and so on reaches all
        // keys before one repeats.
        const int key = (step * 7) % kKeys;
        // Press, hold, release with a stepped fade; sometimes a hard stop.
        engine.SetVolume(keys[key], 1.0f);
        volumes[key] = 1.0f;
        engine.Play(keys[key]);
        for (int k = 0; k < kKeys; ++k) {
            if (k != key && volumes[k] > 0.0f) {
                // A step is 0.1024, so a released key goes from 1 to -0.024 in ten steps and is
                // then left alone.
                volumes[k] -= 0.1f * 64.0f * 0.016f;
                engine.SetVolume(keys[k], volumes[k]);
            }
        }
        if (step % 11 == 0) engine.Stop(keys[(key + 5) % kKeys]);
        if (step % 17 == 0) engine.SetLoop(keys[key], step % 34 == 0);
        if (step % 50 == 0) {  // switch the instrument set under sounding notes
            // Set A is used at step 0, B at 50, A again at 100.
            auto& set = (step / 50) % 2 ? setB : setA;
            for (int k = 0; k < kKeys; ++k) engine.SetClip(keys[k], set[k]);
        }
        if (step % 40 == 5) {  // swap PCM under a clip that may be sounding
            setA[key]->SetData(SineData(100.0 + key, 0.3));
        }
        if (step % 60 == 10) {  // a note that has to wait for its PCM
            auto& clip = late[(step / 60) % late.size()];
            // Takes back any PCM from an earlier round, so the note really has to wait again.
            clip->SetData(nullptr);
            engine.SetClip(keys[key], clip);
            engine.Play(keys[key]);
        }
        // Ten steps after the press, the same index picks the same clip: steps 10 and 20 both give
        // 0, steps 70 and 80 both give 1.
        if (step % 60 == 20) late[(step / 60) % late.size()]->SetData(SineData(300.0, 0.2));
        if (step % 25 == 0) {
            // A new row every 25 steps, and the other value after all four: steps 0 to 75 send the
            // first value, steps 100 to 175 the second.
            const auto& sw = switches[(step / 25) % 4];
            mix->SetFloat(sw[0], std::stof((step / 100) % 2 ? sw[2] : sw[1]));
        }
        // Sweeps from 0.65 to about 1.34 over 100 steps, so the value changes at nearly every
        // block.
        mix->SetFloat("PitchShifter", 0.65f + 0.7f * static_cast<float>(step % 100) / 100.0f);
        if (step % 9 == 0) mix->SetFloat("InstrumentVolume", -static_cast<float>(step % 30));
        if (step % 13 == 0) (*accompaniment)->SetFloat("DrumVolume", -static_cast<float>(step % 12));
        // Moves the tempo between 60 and 180 while the loop may be playing.
        if (step % 13 == 0) (*accompaniment)->SetFloat("DrumBPM", 60.0f + static_cast<float>(step % 121));
        if (step % 30 == 0) engine.Play(drums);
        if (step % 200 == 100) engine.Stop(drums);
        if (step % 70 == 35) engine.SetClip(drums, loops[(step / 70) % 2]);  // a new loop while one plays
        if (step % 400 == 390) {  // the loop player's source goes away and comes back
            engine.DestroySource(drums);
            drums = engine.CreateSource();
            engine.SetOutput(drums, *accompaniment);
            engine.SetLoop(drums, true);
            engine.SetClip(drums, loops[0]);
            engine.Play(drums);
        }
        if (step % 150 == 75) {  // a source goes away and another comes
            engine.DestroySource(keys[key]);
            keys[key] = engine.CreateSource();
            // Replacement sources alternate between the instrument's mixer and none: step 75 takes
            // the mixer, step 225 passes null.
            engine.SetOutput(keys[key], step % 300 == 75 ? *instrument : nullptr);
            engine.SetClip(keys[key], setA[key]);
        }
        // Runs on this unwatched thread, so whatever it frees does not count against rendering.
        engine.CollectGarbage();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop.store(true, std::memory_order_release);
    // Joining comes before detaching and before the results are read, so no block is still being
    // rendered and the peak has been stored.
    render.join();
    engine.DetachDevice();

    EXPECT_GT(blocks.load(), 2000);
    // Silent rendering could pass the counts below without doing the work they are meant to cover.
    EXPECT_GT(loudest.load(), 0.05f) << "the voices really sounded";
    EXPECT_EQ(gAllocations.load() - allocationsBefore, 0) << "heap allocations on the audio thread";
    EXPECT_EQ(gFrees.load() - freesBefore, 0) << "heap frees on the audio thread";
    EXPECT_EQ(gLocks.load() - locksBefore, 0) << "mutex locks on the audio thread";
}

}  // namespace
}  // namespace clavis::audio::test

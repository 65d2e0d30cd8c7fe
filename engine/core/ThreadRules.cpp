#include "engine/core/ThreadRules.h"

#if CLAVIS_THREAD_CHECKS
#include <cstdio>
#include <cstdlib>

namespace clavis {

namespace {

// How deep the calling thread is in audio callbacks. A plain counter with a constant
// initial value: reading it takes no allocation and no lock, on any thread.
thread_local int audioCallbackDepth = 0;

[[noreturn]] void Broken(const char* file, int line, const char* function, const char* rule) {
    // The program stops here, so the audio thread's rules no longer matter.
    std::fprintf(stderr, "[error] thread rule broken: %s (%s:%d) %s\n", function, file, line, rule);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

bool ThreadOwner::Owns() const {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id owner = owner_.load(std::memory_order_acquire);
    if (owner == self) return true;
    if (owner != std::thread::id{}) return false;
    // Unowned: the first caller takes it. A second thread racing for it loses.
    return owner_.compare_exchange_strong(owner, self, std::memory_order_acq_rel) || owner == self;
}

void ThreadOwner::ExpectOwner(const char* file, int line, const char* function) const {
    if (audioCallbackDepth > 0) Broken(file, line, function, "is not for the audio thread");
    if (!Owns()) Broken(file, line, function, "was called on another thread than its object's other calls");
}

void ThreadOwner::ExpectRenderer(const char* file, int line, const char* function) const {
    if (!Owns()) Broken(file, line, function, "was called on another thread than the one that renders");
}

void ThreadOwner::Release() { owner_.store(std::thread::id{}, std::memory_order_release); }

AudioCallbackScope::AudioCallbackScope() { ++audioCallbackDepth; }
AudioCallbackScope::~AudioCallbackScope() { --audioCallbackDepth; }

bool InAudioCallback() { return audioCallbackDepth > 0; }

void ExpectNotAudio(const char* file, int line, const char* function) {
    if (audioCallbackDepth > 0) Broken(file, line, function, "is not for the audio thread");
}

}  // namespace clavis
#endif

#pragma once
#include <atomic>
#include <thread>

// The thread rules that comments state ("main thread only", "audio thread", "any
// thread but the audio thread"), checked where such a call enters. The checks are
// built into every build but Release (CLAVIS_THREAD_CHECKS, set in CMakeLists.txt),
// so the debug suite and both sanitizer builds run with them. A broken rule prints
// the call and its place and aborts: it is a fault in the caller, never input.
//
// A passing check compares thread ids and reads a thread-local counter: it never
// allocates, locks or logs, so it may stand on the audio thread.
//
//   ThreadOwner owner_;                        // a member of the object with the rule
//   CLAVIS_EXPECT_OWNER(owner_);               // main thread (the object's owner)
//   CLAVIS_EXPECT_AUDIO(renderer_);            // the one thread that renders
//   CLAVIS_EXPECT_NOT_AUDIO();                 // any thread outside an audio callback
//   AudioCallbackScope inCallback;             // where a render call enters

#ifndef CLAVIS_THREAD_CHECKS
#define CLAVIS_THREAD_CHECKS 0
#endif

namespace clavis {

// The one thread whose calls an object takes: the first thread that makes a checked
// call (an object may be made on one thread and handed to the one that uses it).
// A copy starts unowned: it is a new object.
class ThreadOwner {
public:
    ThreadOwner() = default;
    ThreadOwner(const ThreadOwner&) {}
    ThreadOwner& operator=(const ThreadOwner&) { return *this; }

    // The owner outside an audio callback (what "main thread" means in a comment).
    void ExpectOwner(const char* file, int line, const char* function) const;
    // The owner, in or out of an audio callback (the thread that renders).
    void ExpectRenderer(const char* file, int line, const char* function) const;
    // The owning thread has gone (a device's thread stopped, the caller changed by
    // design): the next checked call takes it over.
    void Release();

private:
#if CLAVIS_THREAD_CHECKS
    bool Owns() const;
    mutable std::atomic<std::thread::id> owner_{};
#endif
};

// Marks the calling thread as inside an audio callback while the scope lives (the
// device's render call, or the caller's own offline render). Scopes nest.
class AudioCallbackScope {
public:
    AudioCallbackScope();
    ~AudioCallbackScope();
    AudioCallbackScope(const AudioCallbackScope&) = delete;
    AudioCallbackScope& operator=(const AudioCallbackScope&) = delete;
};

// True while the calling thread is inside an AudioCallbackScope (always false where
// the checks are not built).
bool InAudioCallback();

// Aborts when the calling thread is inside an audio callback.
void ExpectNotAudio(const char* file, int line, const char* function);

#if !CLAVIS_THREAD_CHECKS
inline void ThreadOwner::ExpectOwner(const char*, int, const char*) const {}
inline void ThreadOwner::ExpectRenderer(const char*, int, const char*) const {}
inline void ThreadOwner::Release() {}
inline AudioCallbackScope::AudioCallbackScope() {}
inline AudioCallbackScope::~AudioCallbackScope() {}
inline bool InAudioCallback() { return false; }
inline void ExpectNotAudio(const char*, int, const char*) {}
#endif

}  // namespace clavis

#define CLAVIS_EXPECT_OWNER(owner) (owner).ExpectOwner(__FILE__, __LINE__, __func__)
#define CLAVIS_EXPECT_AUDIO(renderer) (renderer).ExpectRenderer(__FILE__, __LINE__, __func__)
#define CLAVIS_EXPECT_NOT_AUDIO() ::clavis::ExpectNotAudio(__FILE__, __LINE__, __func__)

#pragma once
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace clavis::audio {

// Flushes denormal floats to zero (FTZ and DAZ) on this thread for the scope,
// and puts the previous mode back afterwards, so the caller's thread is unchanged.
class ScopedDenormalsOff {
public:
    ScopedDenormalsOff() {
#if defined(__SSE__) || defined(__x86_64__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) | DAZ (bit 6)
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(saved_));
        unsigned long long fz = saved_ | (1ull << 24);
        asm volatile("msr fpcr, %0" : : "r"(fz));
#endif
    }
    ~ScopedDenormalsOff() {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(saved_);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(saved_));
#endif
    }
    ScopedDenormalsOff(const ScopedDenormalsOff&) = delete;
    ScopedDenormalsOff& operator=(const ScopedDenormalsOff&) = delete;

private:
#if defined(__aarch64__)
    unsigned long long saved_ = 0;
#else
    unsigned int saved_ = 0;
#endif
};

}  // namespace clavis::audio

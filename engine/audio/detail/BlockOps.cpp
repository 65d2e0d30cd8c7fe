/*
 * Runs small arithmetic loops over audio blocks, eight floats at a time where AVX2 and FMA are
 * usable and one at a time elsewhere. The block functions share a pattern: the vector version
 * handles whole groups of eight and returns how many samples it did, and the scalar loop finishes
 * from that index. The flanger step differs, as it does its group whole or refuses it before
 * touching any data.
 */
#include "engine/audio/detail/BlockOps.h"
#include "engine/audio/detail/CpuFeatures.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CLAVIS_VECTOR_OPS 1
#else
#define CLAVIS_VECTOR_OPS 0
#endif

namespace clavis::audio::detail {

namespace {

#if CLAVIS_VECTOR_OPS

#pragma GCC push_options
#pragma GCC target("avx2,fma")

int AllpassVector(float* line, float* io, int frames, float feedback) {
    const __m256 g = _mm256_set1_ps(feedback);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        // Both old values are loaded before either store, since the new line and the new output
        // each need both.
        const __m256 buffered = _mm256_loadu_ps(line + i);
        const __m256 x = _mm256_loadu_ps(io + i);
        _mm256_storeu_ps(line + i, _mm256_fmadd_ps(buffered, g, x));
        _mm256_storeu_ps(io + i, _mm256_sub_ps(buffered, x));
    }
    return i;
}

int TapVector(const float* a, float fraction, float* out, int frames) {
    const __m256 f = _mm256_set1_ps(fraction);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256 x0 = _mm256_loadu_ps(a + i);
        // The second load is shifted by one, so the input must hold one float more than the
        // outputs made: 16 frames read a[0] to a[16].
        const __m256 x1 = _mm256_loadu_ps(a + i + 1);
        _mm256_storeu_ps(out + i, _mm256_fmadd_ps(_mm256_sub_ps(x1, x0), f, x0));
    }
    return i;
}

int MultiplyAddVector(float* out, const float* in, const float* x, float gain, int frames) {
    const __m256 g = _mm256_set1_ps(gain);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        _mm256_storeu_ps(out + i, _mm256_fmadd_ps(_mm256_loadu_ps(x + i), g, _mm256_loadu_ps(in + i)));
    }
    return i;
}

int AddRampedVector(float* io, const float* x, float gain, float step, int frames) {
    const __m256 s = _mm256_set1_ps(step);
    // Lane j starts at gain + j * step. With gain 0.5 and step 0.01 the first group runs from 0.50
    // to 0.57, and advance moves the next one to 0.58 to 0.65.
    __m256 g = _mm256_fmadd_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), s, _mm256_set1_ps(gain));
    const __m256 advance = _mm256_mul_ps(_mm256_set1_ps(8.0f), s);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        _mm256_storeu_ps(io + i, _mm256_fmadd_ps(_mm256_loadu_ps(x + i), g, _mm256_loadu_ps(io + i)));
        g = _mm256_add_ps(g, advance);
    }
    return i;
}

// Where a channel's eight reads start in its ring, or -1 when they do not fit.
inline int FlangeBase(int size, int write, float delay, float delayStep) {
    // The loads reach base + 9. With a delay above 10 the read start lies more than 10 behind
    // write, so without a wrap they end before the first sample this group stores.
    if (std::min(delay, delay + 8.0f * delayStep) <= 10.0f) return -1;  // would read this group's writes
    // The last lane drifts 7 * delayStep from an even walk. Keeping that under one sample limits
    // each lane's whole-number offset to -1, 0 or 1.
    if (std::abs(delayStep) * 7.0f >= 0.99f) return -1;                 // sweeps too fast for the four loads
    float start = static_cast<float>(write) - delay;
    if (start < 0.0f) start += static_cast<float>(size);
    const int base = static_cast<int>(start);
    // The loads span ring[base - 1] to ring[base + 9], hence the two bounds; a group that would
    // cross the ring's end is refused.
    return base >= 1 && base + 10 <= size ? base : -1;
}

inline void FlangeChannel(float* ring, int size, int write, float* io, float delay, float delayStep, int base,
                          __m256 feedback, __m256 gains) {
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    float start = static_cast<float>(write) - delay;
    if (start < 0.0f) start += static_cast<float>(size);
    // Read positions advance by 1 - delayStep per sample; the slow sweep keeps every
    // lane within one sample of base + j, so four shifted loads cover all the taps.
    const __m256 position = _mm256_fmadd_ps(lanes, _mm256_set1_ps(1.0f - delayStep), _mm256_set1_ps(start));
    const __m256 whole = _mm256_floor_ps(position);
    const __m256 fraction = _mm256_sub_ps(position, whole);
    // The offset tells how each lane's whole position differs from base + j. With start 100.4 and
    // delayStep 0.1, lane 7 sits at 106.7; its whole part 106 is one less than 107, so the offset
    // is -1.
    const __m256i offset =
        _mm256_sub_epi32(_mm256_cvttps_epi32(whole),
                         _mm256_add_epi32(_mm256_set1_epi32(base), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 below = _mm256_castsi256_ps(_mm256_cmpeq_epi32(offset, _mm256_set1_epi32(-1)));
    const __m256 above = _mm256_castsi256_ps(_mm256_cmpeq_epi32(offset, _mm256_set1_epi32(1)));
    const __m256 vm1 = _mm256_loadu_ps(ring + base - 1);
    const __m256 v0 = _mm256_loadu_ps(ring + base);
    const __m256 v1 = _mm256_loadu_ps(ring + base + 1);
    const __m256 v2 = _mm256_loadu_ps(ring + base + 2);
    // Each lane picks its two neighbouring samples from the shifted loads: offset -1 takes vm1 and
    // v0, 0 takes v0 and v1, and 1 takes v1 and v2.
    const __m256 x0 = _mm256_blendv_ps(_mm256_blendv_ps(v0, vm1, below), v1, above);
    const __m256 x1 = _mm256_blendv_ps(_mm256_blendv_ps(v1, v0, below), v2, above);
    const __m256 read = _mm256_fmadd_ps(_mm256_sub_ps(x1, x0), fraction, x0);
    const __m256 in = _mm256_loadu_ps(io);
    _mm256_storeu_ps(ring + write, _mm256_fmadd_ps(read, feedback, in));
    _mm256_storeu_ps(io, _mm256_fmadd_ps(read, gains, in));
}

bool FlangeGroupVector(float* const ring[2], int size, int write, float* const io[2], const float delay[2],
                       const float delayStep[2], float feedback, float wet, float wetStep) {
    if (write + 8 > size) return false;
    const int baseL = FlangeBase(size, write, delay[0], delayStep[0]);
    const int baseR = FlangeBase(size, write, delay[1], delayStep[1]);
    // Both channels are checked before either is processed, so a refusal never leaves one channel
    // done and the other not.
    if (baseL < 0 || baseR < 0) return false;
    const __m256 gains = _mm256_fmadd_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(wetStep),
                                         _mm256_set1_ps(wet));
    const __m256 g = _mm256_set1_ps(feedback);
    FlangeChannel(ring[0], size, write, io[0], delay[0], delayStep[0], baseL, g, gains);
    FlangeChannel(ring[1], size, write, io[1], delay[1], delayStep[1], baseR, g, gains);
    return true;
}

#pragma GCC pop_options
#else
// Reporting zero samples done leaves the whole block to the scalar loops.
int AllpassVector(float*, float*, int, float) { return 0; }
int TapVector(const float*, float, float*, int) { return 0; }
int MultiplyAddVector(float*, const float*, const float*, float, int) { return 0; }
int AddRampedVector(float*, const float*, float, float, int) { return 0; }
bool FlangeGroupVector(float* const*, int, int, float* const*, const float*, const float*, float, float, float) {
    return false;
}
#endif

}  // namespace

void AllpassRun(float* line, float* io, int frames, float feedback) {
    int i = HasAvx2Fma() ? AllpassVector(line, io, frames, feedback) : 0;
    for (; i < frames; ++i) {
        const float buffered = line[i];
        // The line is written first because it needs the input still held in io[i]; the next
        // statement replaces that with the output.
        line[i] = io[i] + buffered * feedback;
        io[i] = buffered - io[i];
    }
}

void FractionalTap(const float* a, float fraction, float* out, int frames) {
    int i = HasAvx2Fma() ? TapVector(a, fraction, out, frames) : 0;
    for (; i < frames; ++i) out[i] = a[i] + (a[i + 1] - a[i]) * fraction;
}

void MultiplyAdd(float* out, const float* in, const float* x, float gain, int frames) {
    int i = HasAvx2Fma() ? MultiplyAddVector(out, in, x, gain, frames) : 0;
    for (; i < frames; ++i) out[i] = in[i] + x[i] * gain;
}

void AddRamped(float* io, const float* x, float gain, float step, int frames) {
    int i = HasAvx2Fma() ? AddRampedVector(io, x, gain, step, frames) : 0;
    // The index counts from the block's start, so the tail continues the ramp where the vector
    // part stopped: after 16 samples it resumes at gain + 16 * step.
    for (; i < frames; ++i) io[i] += (gain + static_cast<float>(i) * step) * x[i];
}

bool FlangeGroup(float* const ring[2], int size, int write, float* const io[2], const float delay[2],
                 const float delayStep[2], float feedback, float wet, float wetStep) {
    return HasAvx2Fma() && FlangeGroupVector(ring, size, write, io, delay, delayStep, feedback, wet, wetStep);
}

}  // namespace clavis::audio::detail

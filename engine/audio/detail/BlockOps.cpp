#include "engine/audio/detail/BlockOps.h"
#include "engine/audio/detail/CpuFeatures.h"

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
    __m256 g = _mm256_fmadd_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), s, _mm256_set1_ps(gain));
    const __m256 advance = _mm256_mul_ps(_mm256_set1_ps(8.0f), s);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        _mm256_storeu_ps(io + i, _mm256_fmadd_ps(_mm256_loadu_ps(x + i), g, _mm256_loadu_ps(io + i)));
        g = _mm256_add_ps(g, advance);
    }
    return i;
}

#pragma GCC pop_options
#else
int AllpassVector(float*, float*, int, float) { return 0; }
int TapVector(const float*, float, float*, int) { return 0; }
int MultiplyAddVector(float*, const float*, const float*, float, int) { return 0; }
int AddRampedVector(float*, const float*, float, float, int) { return 0; }
#endif

}  // namespace

void AllpassRun(float* line, float* io, int frames, float feedback) {
    int i = HasAvx2Fma() ? AllpassVector(line, io, frames, feedback) : 0;
    for (; i < frames; ++i) {
        const float buffered = line[i];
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
    for (; i < frames; ++i) io[i] += (gain + static_cast<float>(i) * step) * x[i];
}

}  // namespace clavis::audio::detail

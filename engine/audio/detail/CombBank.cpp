#include "engine/audio/detail/CombBank.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CLAVIS_VECTOR_COMBS 1
#else
#define CLAVIS_VECTOR_COMBS 0
#endif

namespace clavis::audio::detail {

namespace {

// One sample at a time; the eight combs are independent, so their chains overlap.
void ProcessScalar(CombBank& bank, const float* input, float* output, int frames) {
    for (int i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < CombBank::kCombs; ++j) {
            int& index = bank.index[j];
            const float y = bank.lines[j][index];
            bank.state[j] = y * bank.damp2 + bank.state[j] * bank.damp1;
            bank.lines[j][index] = input[i] + bank.state[j] * bank.feedback[j];
            if (++index >= bank.lengths[j]) index = 0;
            sum += y;
        }
        output[i] = sum;
    }
}

#if CLAVIS_VECTOR_COMBS
const bool kHasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

#pragma GCC push_options
#pragma GCC target("avx2,fma")

inline void Transpose8(__m256& r0, __m256& r1, __m256& r2, __m256& r3, __m256& r4, __m256& r5, __m256& r6,
                       __m256& r7) {
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r0 = _mm256_permute2f128_ps(u0, u4, 0x20);
    r1 = _mm256_permute2f128_ps(u1, u5, 0x20);
    r2 = _mm256_permute2f128_ps(u2, u6, 0x20);
    r3 = _mm256_permute2f128_ps(u3, u7, 0x20);
    r4 = _mm256_permute2f128_ps(u0, u4, 0x31);
    r5 = _mm256_permute2f128_ps(u1, u5, 0x31);
    r6 = _mm256_permute2f128_ps(u2, u6, 0x31);
    r7 = _mm256_permute2f128_ps(u3, u7, 0x31);
}

struct Lanes {
    float* at[CombBank::kCombs];
    __m256 feedback;
    __m256 state;
};

inline Lanes Begin(const CombBank& bank) {
    Lanes lanes;
    for (int j = 0; j < CombBank::kCombs; ++j) lanes.at[j] = bank.lines[j] + bank.index[j];
    lanes.feedback = _mm256_load_ps(bank.feedback);
    lanes.state = _mm256_load_ps(bank.state);
    return lanes;
}

// Eight samples from offset i of one bank.
inline void Step(Lanes& lanes, const float* input, float* output, int i, __m256 damp1, __m256 damp2) {
    // Rows: eight samples of one comb. Their sum is the bank's output.
    __m256 r[8];
    for (int j = 0; j < 8; ++j) r[j] = _mm256_loadu_ps(lanes.at[j] + i);
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(r[0], r[1]), _mm256_add_ps(r[2], r[3])),
                                     _mm256_add_ps(_mm256_add_ps(r[4], r[5]), _mm256_add_ps(r[6], r[7])));
    _mm256_storeu_ps(output + i, sum);
    // Columns: one sample of all eight combs, so the damping runs in the lanes.
    Transpose8(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    __m256 state = lanes.state;
    for (int s = 0; s < 8; ++s) {
        state = _mm256_fmadd_ps(state, damp1, _mm256_mul_ps(r[s], damp2));
        r[s] = _mm256_fmadd_ps(state, lanes.feedback, _mm256_set1_ps(input[i + s]));
    }
    lanes.state = state;
    Transpose8(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
    for (int j = 0; j < 8; ++j) _mm256_storeu_ps(lanes.at[j] + i, r[j]);
}

// `frames` samples, no line of either bank wrapping inside them.
void ProcessSegmentVector(CombBank& left, CombBank& right, const float* input, float* outputLeft,
                          float* outputRight, int frames) {
    Lanes l = Begin(left);
    Lanes r = Begin(right);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        Step(l, input, outputLeft, i, _mm256_set1_ps(left.damp1), _mm256_set1_ps(left.damp2));
        Step(r, input, outputRight, i, _mm256_set1_ps(right.damp1), _mm256_set1_ps(right.damp2));
    }
    _mm256_store_ps(left.state, l.state);
    _mm256_store_ps(right.state, r.state);
    for (int j = 0; j < CombBank::kCombs; ++j) {
        left.index[j] += i;
        right.index[j] += i;
    }
    if (i < frames) {
        ProcessScalar(left, input + i, outputLeft + i, frames - i);
        ProcessScalar(right, input + i, outputRight + i, frames - i);
    }
}

#pragma GCC pop_options
#endif

int RunBeforeWrap(const CombBank& bank, int frames) {
    for (int j = 0; j < CombBank::kCombs; ++j) frames = std::min(frames, bank.lengths[j] - bank.index[j]);
    return frames;
}

void WrapIndices(CombBank& bank) {
    for (int j = 0; j < CombBank::kCombs; ++j) {
        if (bank.index[j] >= bank.lengths[j]) bank.index[j] = 0;
    }
}

}  // namespace

void ProcessCombs(CombBank& left, CombBank& right, const float* input, float* outputLeft, float* outputRight,
                  int frames) {
#if CLAVIS_VECTOR_COMBS
    if (kHasAvx2) {
        while (frames > 0) {
            const int segment = RunBeforeWrap(right, RunBeforeWrap(left, frames));
            ProcessSegmentVector(left, right, input, outputLeft, outputRight, segment);
            WrapIndices(left);
            WrapIndices(right);
            input += segment;
            outputLeft += segment;
            outputRight += segment;
            frames -= segment;
        }
        return;
    }
#endif
    ProcessScalar(left, input, outputLeft, frames);
    ProcessScalar(right, input, outputRight, frames);
}

}  // namespace clavis::audio::detail

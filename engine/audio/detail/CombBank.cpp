/*
 * Runs the comb filters of two banks over a block and writes each bank's sum. ProcessCombs lets
 * the vector path take whole groups of eight samples and gives the remainder, or the whole block,
 * to the scalar path. Both paths leave ring positions, damping state and mirrored samples up to
 * date in the CombBank, so one can continue from the other. The outputs must not overlap the
 * input, which is read again after outputs have been stored.
 */
#include "engine/audio/detail/CombBank.h"
#include "engine/audio/detail/CpuFeatures.h"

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
            float* line = bank.lines[j];
            int& index = bank.index[j];
            const float y = line[index];
            // Damping acts only on what is fed back; the sum takes the undamped y.
            bank.state[j] = y * bank.damp2 + bank.state[j] * bank.damp1;
            const float written = input[i] + bank.state[j] * bank.feedback[j];
            line[index] = written;
            // Slot 3 of a 100-sample line is also written to slot 103, so that a later eight-wide
            // read starting at 96 sees it.
            if (index < 8) line[bank.lengths[j] + index] = written;  // the mirror
            if (++index >= bank.lengths[j]) index = 0;
            sum += y;
        }
        output[i] = sum;
    }
}

#if CLAVIS_VECTOR_COMBS

#pragma GCC push_options
#pragma GCC target("avx2,fma")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Turns rows into columns: register j starts with eight samples of comb j and ends with sample j
// of the eight combs. The unpacks interleave pairs, the shuffles build runs of four, and the
// permutes join the 128-bit halves, which the earlier steps cannot cross. Applying it twice gives
// the first order back.
inline __attribute__((always_inline)) void Transpose8(__m256& r0, __m256& r1, __m256& r2, __m256& r3, __m256& r4,
                                                      __m256& r5, __m256& r6, __m256& r7) {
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

// Eight samples of one bank.
inline __attribute__((always_inline)) void Step(CombBank& bank, __m256& state, const float* input, float* output) {
    // The aligned load relies on the alignas(32) of this field in CombBank.
    const __m256 feedback = _mm256_load_ps(bank.feedback);
    const __m256 damp1 = _mm256_set1_ps(bank.damp1);
    const __m256 damp2 = _mm256_set1_ps(bank.damp2);
    int at[8];
    __m256 r0, r1, r2, r3, r4, r5, r6, r7;
    // Rows: eight samples of one comb (read through the mirror past the ring's end).
#define CLAVIS_LOAD(j) at[j] = bank.index[j]; r##j = _mm256_loadu_ps(bank.lines[j] + at[j]);
    CLAVIS_LOAD(0) CLAVIS_LOAD(1) CLAVIS_LOAD(2) CLAVIS_LOAD(3)
    CLAVIS_LOAD(4) CLAVIS_LOAD(5) CLAVIS_LOAD(6) CLAVIS_LOAD(7)
#undef CLAVIS_LOAD
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(r0, r1), _mm256_add_ps(r2, r3)),
                                     _mm256_add_ps(_mm256_add_ps(r4, r5), _mm256_add_ps(r6, r7)));
    // The sum uses the values just read, before the registers are reused for what goes back into
    // the lines.
    _mm256_storeu_ps(output, sum);
    // Columns: one sample of all eight combs, so the damping runs in the lanes.
    Transpose8(r0, r1, r2, r3, r4, r5, r6, r7);
// Each step needs the state left by the one before, so samples run in sequence while the eight
// combs run side by side. The register is read as y first and then overwritten with the new value
// for the line.
#define CLAVIS_DAMP(s) \
    state = _mm256_fmadd_ps(state, damp1, _mm256_mul_ps(r##s, damp2)); \
    r##s = _mm256_fmadd_ps(state, feedback, _mm256_set1_ps(input[s]));
    CLAVIS_DAMP(0) CLAVIS_DAMP(1) CLAVIS_DAMP(2) CLAVIS_DAMP(3)
    CLAVIS_DAMP(4) CLAVIS_DAMP(5) CLAVIS_DAMP(6) CLAVIS_DAMP(7)
#undef CLAVIS_DAMP
    Transpose8(r0, r1, r2, r3, r4, r5, r6, r7);
    const __m256 rows[8] = {r0, r1, r2, r3, r4, r5, r6, r7};
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        float* line = bank.lines[j];
        const int length = bank.lengths[j];
        _mm256_storeu_ps(line + at[j], rows[j]);
        // A store starting below 8 changes slots that have a mirror. Copying all eight reaches at
        // most length + 14, which fits in the 16 floats of padding.
        if (at[j] < 8) {
            _mm256_storeu_ps(line + length + at[j], rows[j]);  // keep the mirror
        } else if (at[j] + 8 > length) {
            // With length 100 and a start of 96 the store filled 96 to 103. Slots 100 to 103 are
            // then already the fresh mirror and are copied to 0 to 3, and the next index is 4.
            for (int k = length; k < at[j] + 8; ++k) line[k - length] = line[k];  // past the end: to the start
        }
        const int next = at[j] + 8;
        bank.index[j] = next >= length ? next - length : next;
    }
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

// Both banks together, so that their damping chains overlap.
__attribute__((target("avx2,fma"))) int ProcessVector(CombBank& left, CombBank& right, const float* input,
                                                       float* outputLeft, float* outputRight, int frames) {
    // The damping states stay in local variables for the whole loop and must be stored back
    // afterwards, where the scalar remainder picks them up.
    __m256 stateLeft = _mm256_load_ps(left.state);
    __m256 stateRight = _mm256_load_ps(right.state);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        Step(left, stateLeft, input + i, outputLeft + i);
        Step(right, stateRight, input + i, outputRight + i);
    }
    _mm256_store_ps(left.state, stateLeft);
    _mm256_store_ps(right.state, stateRight);
    return i;
}
#endif

}  // namespace

void ProcessCombs(CombBank& left, CombBank& right, const float* input, float* outputLeft, float* outputRight,
                  int frames) {
    int done = 0;
#if CLAVIS_VECTOR_COMBS
    if (HasAvx2Fma()) done = ProcessVector(left, right, input, outputLeft, outputRight, frames);
#endif
    // The banks already hold their advanced indices, so only the input and output pointers need
    // the offset. After the vector path at most 7 samples are left, and with none the loops do
    // nothing.
    ProcessScalar(left, input + done, outputLeft + done, frames - done);
    ProcessScalar(right, input + done, outputRight + done, frames - done);
}

}  // namespace clavis::audio::detail

#include "engine/audio/detail/VoiceKernels.h"
#include "engine/audio/detail/CpuFeatures.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CLAVIS_VECTOR_MIX 1
#else
#define CLAVIS_VECTOR_MIX 0
#endif

namespace clavis::audio::detail {

#if CLAVIS_VECTOR_MIX

bool HasVectorMix() { return HasAvx2Fma(); }

// Everything below is compiled for AVX2 and FMA, and only called when HasVectorMix().
#pragma GCC push_options
#pragma GCC target("avx2,fma")
// The helpers below pass vectors by value only between functions of this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

struct Group {
    __m256i index;  // the tap at t = 0 of each of the 8 frames
    __m256 w0, w1, w2, w3;  // cubic Hermite (Catmull-Rom) weights of the taps at -1, 0, 1, 2
};

// Positions of 8 frames from `position`, computed in double, which holds 32.32
// fixed point exactly, so the result equals stepping the fixed-point position.
inline Group MakeGroup(uint64_t position, __m256d offsetsLow,
                                                           __m256d offsetsHigh) {
    const int32_t base = static_cast<int32_t>(position >> 32);
    const __m256d frac = _mm256_set1_pd(static_cast<double>(static_cast<uint32_t>(position)) * (1.0 / 4294967296.0));
    const __m256d xLow = _mm256_add_pd(frac, offsetsLow);
    const __m256d xHigh = _mm256_add_pd(frac, offsetsHigh);
    const __m256d floorLow = _mm256_floor_pd(xLow);
    const __m256d floorHigh = _mm256_floor_pd(xHigh);
    const __m128i kLow = _mm256_cvttpd_epi32(floorLow);
    const __m128i kHigh = _mm256_cvttpd_epi32(floorHigh);
    const __m128 tLow = _mm256_cvtpd_ps(_mm256_sub_pd(xLow, floorLow));
    const __m128 tHigh = _mm256_cvtpd_ps(_mm256_sub_pd(xHigh, floorHigh));

    Group g;
    g.index = _mm256_add_epi32(_mm256_set_m128i(kHigh, kLow), _mm256_set1_epi32(base));
    const __m256 t = _mm256_set_m128(tHigh, tLow);
    const __m256 t2 = _mm256_mul_ps(t, t);
    const __m256 t3 = _mm256_mul_ps(t2, t);
    const __m256 half = _mm256_set1_ps(0.5f);
    // w0 = (-t3 + 2 t2 - t) / 2, w1 = (3 t3 - 5 t2 + 2) / 2, w2 = (-3 t3 + 4 t2 + t) / 2, w3 = (t3 - t2) / 2
    g.w0 = _mm256_mul_ps(half, _mm256_sub_ps(_mm256_fmsub_ps(_mm256_set1_ps(2.0f), t2, t3), t));
    g.w1 = _mm256_mul_ps(half, _mm256_fmadd_ps(_mm256_set1_ps(3.0f), t3,
                                               _mm256_fnmadd_ps(_mm256_set1_ps(5.0f), t2, _mm256_set1_ps(2.0f))));
    g.w2 = _mm256_mul_ps(half, _mm256_add_ps(_mm256_fnmadd_ps(_mm256_set1_ps(3.0f), t3,
                                                              _mm256_mul_ps(_mm256_set1_ps(4.0f), t2)),
                                             t));
    g.w3 = _mm256_mul_ps(half, _mm256_sub_ps(t3, t2));
    return g;
}

inline void Accumulate(float* left, float* right, __m256 outL, __m256 outR, float gain, float gainStep) {
    const __m256 ramp = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 gains = _mm256_fmadd_ps(ramp, _mm256_set1_ps(gainStep), _mm256_set1_ps(gain));
    _mm256_storeu_ps(left, _mm256_fmadd_ps(outL, gains, _mm256_loadu_ps(left)));
    _mm256_storeu_ps(right, _mm256_fmadd_ps(outR, gains, _mm256_loadu_ps(right)));
}

// How many groups of 8 frames from `position` have all their taps (-1 .. +2) inside
// the clip, at most frames / 8. Positions only grow, so the first group that
// fails ends the run.
inline int SafeGroups(uint64_t position, uint64_t step, int64_t clipFrames, int frames) {
    if ((position >> 32) < 1 || clipFrames < 4) return 0;
    const uint64_t end = static_cast<uint64_t>(clipFrames - 2) << 32;  // a group's last frame must stay below
    const uint64_t last = position + 7 * step;
    if (last >= end) return 0;
    const int most = frames / 8;
    if (step == 0) return most;
    const uint64_t groups = (end - last + 8 * step - 1) / (8 * step);
    return groups < static_cast<uint64_t>(most) ? static_cast<int>(groups) : most;
}

}  // namespace

int MixStereoVector(const int16_t* samples, int64_t clipFrames, MixCursor& cursor, uint64_t step, float* left,
                    float* right, int frames) {
    uint64_t stepTimes[8];
    for (int i = 0; i < 8; ++i) stepTimes[i] = static_cast<uint64_t>(i) * step;
    // The fraction of each frame's position is the low 32 bits of the fixed-point
    // sum, so 32-bit lanes that wrap around compute it exactly.
    const __m256i fractionSteps = _mm256_setr_epi32(
        static_cast<int>(stepTimes[0]), static_cast<int>(stepTimes[1]), static_cast<int>(stepTimes[2]),
        static_cast<int>(stepTimes[3]), static_cast<int>(stepTimes[4]), static_cast<int>(stepTimes[5]),
        static_cast<int>(stepTimes[6]), static_cast<int>(stepTimes[7]));
    const __m256i zero = _mm256_setzero_si256();
    const int groups = clipFrames < (int64_t{1} << 30) ? SafeGroups(cursor.position, step, clipFrames, frames) : 0;
    // Locals, not the cursor: stores to left/right could otherwise alias it.
    uint64_t position = cursor.position;
    float gain = cursor.gain;
    const float gainStep = cursor.gainStep;
    const int done = groups * 8;
    for (int at = 0; at < done; at += 8) {
        // Each frame's four taps of both channels are 16 contiguous bytes:
        // L-1 R-1 L0 R0 L1 R1 L2 R2. Frames i and i+4 share a register; two rounds of
        // unpacking leave, per 128-bit half, one tap of one channel for four frames
        // in each 64 bits (frames 0-3 in the low half, 4-7 in the high half).
        const uint64_t pos = position;
        _mm_prefetch(reinterpret_cast<const char*>(samples + 2 * ((pos >> 32) + 128)), _MM_HINT_T0);
        auto chunk = [&](int i) {
            const int64_t k = static_cast<int64_t>((pos + stepTimes[i]) >> 32);
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * (k - 1)));
        };
        const __m256i y0 = _mm256_inserti128_si256(_mm256_castsi128_si256(chunk(0)), chunk(4), 1);
        const __m256i y1 = _mm256_inserti128_si256(_mm256_castsi128_si256(chunk(1)), chunk(5), 1);
        const __m256i y2 = _mm256_inserti128_si256(_mm256_castsi128_si256(chunk(2)), chunk(6), 1);
        const __m256i y3 = _mm256_inserti128_si256(_mm256_castsi128_si256(chunk(3)), chunk(7), 1);
        const __m256i s0 = _mm256_unpacklo_epi16(y0, y1);
        const __m256i s1 = _mm256_unpackhi_epi16(y0, y1);
        const __m256i s2 = _mm256_unpacklo_epi16(y2, y3);
        const __m256i s3 = _mm256_unpackhi_epi16(y2, y3);
        const __m256i tapM1 = _mm256_unpacklo_epi32(s0, s2);  // L-1 | R-1
        const __m256i tap0 = _mm256_unpackhi_epi32(s0, s2);   // L0 | R0
        const __m256i tap1 = _mm256_unpacklo_epi32(s1, s3);   // L1 | R1
        const __m256i tap2 = _mm256_unpackhi_epi32(s1, s3);   // L2 | R2
        // int16 to float: unpacking with zero puts a sample in the top of a 32-bit lane,
        // the arithmetic shift brings it down with its sign.
        auto first = [&](__m256i v) { return _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpacklo_epi16(zero, v), 16)); };
        auto second = [&](__m256i v) { return _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpackhi_epi16(zero, v), 16)); };

        const __m256i fraction = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(pos))),
                                                  fractionSteps);
        const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fraction, 1)),
                                       _mm256_set1_ps(1.0f / 2147483648.0f));
        const __m256 t2 = _mm256_mul_ps(t, t);
        const __m256 half = _mm256_set1_ps(0.5f);
        // w0 = t (t (1 - t/2) - 1/2), w1 = 1 + t2 (3t/2 - 5/2), w2 = t (1/2 + t (2 - 3t/2)), w3 = t2 (t/2 - 1/2)
        const __m256 w0 = _mm256_mul_ps(
            t, _mm256_fmsub_ps(t, _mm256_fnmadd_ps(half, t, _mm256_set1_ps(1.0f)), half));
        const __m256 w1 = _mm256_fmadd_ps(t2, _mm256_fmsub_ps(_mm256_set1_ps(1.5f), t, _mm256_set1_ps(2.5f)),
                                          _mm256_set1_ps(1.0f));
        const __m256 w2 = _mm256_mul_ps(
            t, _mm256_fmadd_ps(t, _mm256_fnmadd_ps(_mm256_set1_ps(1.5f), t, _mm256_set1_ps(2.0f)), half));
        const __m256 w3 = _mm256_mul_ps(t2, _mm256_fmsub_ps(half, t, half));

        // Summed as two pairs: a shorter dependency chain than four in a row.
        const __m256 outL = _mm256_add_ps(_mm256_fmadd_ps(w1, first(tap0), _mm256_mul_ps(w0, first(tapM1))),
                                          _mm256_fmadd_ps(w3, first(tap2), _mm256_mul_ps(w2, first(tap1))));
        const __m256 outR = _mm256_add_ps(_mm256_fmadd_ps(w1, second(tap0), _mm256_mul_ps(w0, second(tapM1))),
                                          _mm256_fmadd_ps(w3, second(tap2), _mm256_mul_ps(w2, second(tap1))));
        Accumulate(left + at, right + at, outL, outR, gain, gainStep);
        gain += 8.0f * gainStep;
        position += 8 * step;
    }
    cursor.position = position;
    cursor.gain = gain;
    return done;
}

int MixMonoVector(const int16_t* samples, int64_t clipFrames, MixCursor& cursor,
                                                      uint64_t step, float* left, float* right, int frames) {
    const double rate = static_cast<double>(step) * (1.0 / 4294967296.0);
    const __m256d offsetsLow = _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(rate));
    const __m256d offsetsHigh = _mm256_mul_pd(_mm256_setr_pd(4, 5, 6, 7), _mm256_set1_pd(rate));
    // Two neighbouring 16-bit samples read as one 32-bit lane (scale 2: any sample offset).
    const int* base = reinterpret_cast<const int*>(samples);
    const __m256i one = _mm256_set1_epi32(1);
    const int groups = clipFrames < (int64_t{1} << 30) ? SafeGroups(cursor.position, step, clipFrames, frames) : 0;
    uint64_t position = cursor.position;
    float gain = cursor.gain;
    const float gainStep = cursor.gainStep;
    const int done = groups * 8;
    for (int at = 0; at < done; at += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(samples + (position >> 32) + 512), _MM_HINT_T0);
        const Group g = MakeGroup(position, offsetsLow, offsetsHigh);
        const __m256i before = _mm256_i32gather_epi32(base, _mm256_sub_epi32(g.index, one), 2);  // taps -1, 0
        const __m256i after = _mm256_i32gather_epi32(base, _mm256_add_epi32(g.index, one), 2);   // taps 1, 2
        auto low = [](__m256i p) { return _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(p, 16), 16)); };
        auto high = [](__m256i p) { return _mm256_cvtepi32_ps(_mm256_srai_epi32(p, 16)); };
        __m256 out = _mm256_mul_ps(g.w0, low(before));
        out = _mm256_fmadd_ps(g.w1, high(before), out);
        out = _mm256_fmadd_ps(g.w2, low(after), out);
        out = _mm256_fmadd_ps(g.w3, high(after), out);
        Accumulate(left + at, right + at, out, out, gain, gainStep);
        gain += 8.0f * gainStep;
        position += 8 * step;
    }
    cursor.position = position;
    cursor.gain = gain;
    return done;
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

#else

bool HasVectorMix() { return false; }
int MixStereoVector(const int16_t*, int64_t, MixCursor&, uint64_t, float*, float*, int) { return 0; }
int MixMonoVector(const int16_t*, int64_t, MixCursor&, uint64_t, float*, float*, int) { return 0; }

#endif

}  // namespace clavis::audio::detail

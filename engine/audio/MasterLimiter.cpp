#include "engine/audio/MasterLimiter.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/PeekAhead.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clavis::audio {

namespace {
constexpr double kPi = 3.14159265358979323846;
// A gain reduction below this counts as none on the way back up, so that the release ends.
constexpr float kUnityEpsilon = 1e-6f;
}  // namespace

void MasterLimiter::Prepare(int sampleRate) {
    ceiling_ = std::pow(10.0f, kCeilingDecibels / 20.0f);
    // 0.03 dB under the ceiling: the 32-tap estimate of a peak between samples can read
    // up to 0.02 dB low (against a 64-tap one, on the loudest chords of the loudness bench).
    target_ = ceiling_ * 0.9966f;
    releaseKeep_ = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * sampleRate)));
    lookAhead_ = std::clamp(PeekAheadFrames(sampleRate), kDetectDelay + 1, kMaxLookAhead);
    window_ = lookAhead_ - kDetectDelay + 1;

    // Windowed sinc (Blackman) for the points at 1/4, 2/4 and 3/4 between frame m
    // (tap kDetectDelay - 1) and frame m + 1, each phase normalised to a gain of 1.
    interpolatorGain_ = 1.0f;
    for (int p = 0; p < kPhases; ++p) {
        const double fraction = (p + 1) / 4.0;
        double sum = 0.0;
        std::array<double, kTaps> taps{};
        for (int j = 0; j < kTaps; ++j) {
            const double x = fraction - (j - (kDetectDelay - 1));  // distance from tap j, in frames
            const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double w = (x + kTaps / 2.0) / kTaps;  // 0..1 across the taps
            const double blackman = 0.42 - 0.5 * std::cos(2 * kPi * w) + 0.08 * std::cos(4 * kPi * w);
            taps[j] = sinc * blackman;
            sum += taps[j];
        }
        double absolute = 0.0;
        for (int j = 0; j < kTaps; ++j) {
            taps_[j][p] = static_cast<float>(taps[j] / sum);
            absolute += std::fabs(taps[j] / sum);
        }
        interpolatorGain_ = std::max(interpolatorGain_, static_cast<float>(absolute));
    }
    Reset();
}

void MasterLimiter::Reset() {
    state_ = State{};
    std::fill(state_.average.begin(), state_.average.end(), 1.0f);
    state_.averageSum = static_cast<double>(window_);
    afterBlock_ = state_;
    lowest_ = 1.0f;
}

float MasterLimiter::TakeLowestGain() {
    const float lowest = lowest_;
    lowest_ = 1.0f;
    return lowest;
}

float MasterLimiter::TruePeak() const {
    // The newest kTaps frames, oldest first; frame m is at kDetectDelay - 1.
    const float* l = state_.historyLeft.data() + state_.historyPos + 1;
    const float* r = state_.historyRight.data() + state_.historyPos + 1;
    // The three phases side by side (and a fourth, zero, lane): one short vector a tap.
    alignas(16) float sumLeft[4];
    alignas(16) float sumRight[4];
#if defined(__SSE2__)
    __m128 accLeft = _mm_setzero_ps();
    __m128 accRight = _mm_setzero_ps();
    for (int j = 0; j < kTaps; ++j) {
        const __m128 taps = _mm_load_ps(taps_[j].data());
        accLeft = _mm_add_ps(accLeft, _mm_mul_ps(taps, _mm_set1_ps(l[j])));
        accRight = _mm_add_ps(accRight, _mm_mul_ps(taps, _mm_set1_ps(r[j])));
    }
    _mm_store_ps(sumLeft, accLeft);
    _mm_store_ps(sumRight, accRight);
#else
    for (int p = 0; p < 4; ++p) sumLeft[p] = sumRight[p] = 0.0f;
    for (int j = 0; j < kTaps; ++j) {
        for (int p = 0; p < 4; ++p) {
            sumLeft[p] += taps_[j][p] * l[j];
            sumRight[p] += taps_[j][p] * r[j];
        }
    }
#endif
    float peak = std::max(std::fabs(l[kDetectDelay - 1]), std::fabs(r[kDetectDelay - 1]));
    for (int p = 0; p < kPhases; ++p) peak = std::max(peak, std::max(std::fabs(sumLeft[p]), std::fabs(sumRight[p])));
    return peak;
}

float MasterLimiter::NeededGain(float peak) const { return peak > target_ ? target_ / peak : 1.0f; }

float MasterLimiter::WindowMinimum(float gain) {
    State& st = state_;
    const int capacity = window_ + 1;
    auto wrap = [capacity](int i) { return i >= capacity ? i - capacity : i; };
    // Later frames needing no more than an older one make the older one irrelevant.
    while (st.minCount > 0) {
        const int back = wrap(st.minFront + st.minCount - 1);
        if (st.minGain[back] < gain) break;
        --st.minCount;
    }
    const int slot = wrap(st.minFront + st.minCount);
    st.minIndex[slot] = st.frame;
    st.minGain[slot] = gain;
    ++st.minCount;
    while (st.minIndex[st.minFront] <= st.frame - window_) {
        st.minFront = wrap(st.minFront + 1);
        --st.minCount;
    }
    return st.minGain[st.minFront];
}

float MasterLimiter::Averaged(float gain) {
    State& st = state_;
    const float old = st.average[st.averagePos];
    if (old != 1.0f) --st.belowOne;
    if (gain != 1.0f) ++st.belowOne;
    st.averageSum += static_cast<double>(gain) - old;
    st.average[st.averagePos] = gain;
    st.averagePos = st.averagePos + 1 == window_ ? 0 : st.averagePos + 1;
    if (st.belowOne == 0) {
        st.averageSum = static_cast<double>(window_);  // exact again, whatever rounding gathered
        return 1.0f;
    }
    return static_cast<float>(st.averageSum / window_);
}

float MasterLimiter::Step(float left, float right) {
    State& st = state_;
    st.historyLeft[st.historyPos] = st.historyLeft[st.historyPos + kTaps] = left;
    st.historyRight[st.historyPos] = st.historyRight[st.historyPos + kTaps] = right;
    // The release works on the reduction (1 - gain), a small number near the end of
    // a release that float keeps exactly, unlike a gain just under 1.
    const float minimum = WindowMinimum(NeededGain(TruePeak()));
    float reduction = st.reduction * releaseKeep_;
    if (reduction < kUnityEpsilon) reduction = 0.0f;
    st.reduction = std::max(1.0f - minimum, reduction);
    const float gain = Averaged(1.0f - st.reduction);
    st.historyPos = st.historyPos + 1 == kTaps ? 0 : st.historyPos + 1;
    ++st.frame;
    return gain;
}

bool MasterLimiter::Resting() const {
    const State& st = state_;
    return st.reduction == 0.0f && st.belowOne == 0 && (st.minCount == 0 || st.minGain[st.minFront] == 1.0f);
}

void MasterLimiter::Apply(float* left, float* right, int frame, float gain) {
    if (gain == 1.0f) return;
    left[frame] *= gain;
    right[frame] *= gain;
    lowest_ = std::min(lowest_, gain);
}

void MasterLimiter::Process(float* left, float* right, int frames, const float* futureLeft, const float* futureRight,
                            int futureFrames) {
    if (lookAhead_ == 0 || frames <= 0) return;
    const int future = futureLeft && futureRight ? std::clamp(futureFrames, 0, lookAhead_) : 0;

    // A quiet block and future while the gain rests at 1: no frame can need less, so
    // the block goes through untouched (the common case, and an exact pass-through).
    State& st = state_;
    float loudest = 0.0f;
    for (int i = 0; i < kTaps; ++i)
        loudest = std::max(loudest, std::max(std::fabs(st.historyLeft[st.historyPos + 1 + i]),
                                             std::fabs(st.historyRight[st.historyPos + 1 + i])));
    for (int i = 0; i < frames; ++i) loudest = std::max(loudest, std::max(std::fabs(left[i]), std::fabs(right[i])));
    for (int i = 0; i < future; ++i)
        loudest = std::max(loudest, std::max(std::fabs(futureLeft[i]), std::fabs(futureRight[i])));
    if (Resting() && loudest * interpolatorGain_ <= target_) {
        for (int i = std::max(0, frames - kTaps); i < frames; ++i) {
            st.historyLeft[st.historyPos] = st.historyLeft[st.historyPos + kTaps] = left[i];
            st.historyRight[st.historyPos] = st.historyRight[st.historyPos + kTaps] = right[i];
            st.historyPos = st.historyPos + 1 == kTaps ? 0 : st.historyPos + 1;
        }
        st.frame += frames;
        // Every frame of the block needed a gain of 1: that is the whole window now.
        st.minFront = 0;
        st.minCount = 1;
        st.minIndex[0] = st.frame - 1;
        st.minGain[0] = 1.0f;
        return;
    }

    // The block's own frames: each step gives the gain of the frame lookAhead_ before
    // it; those before this block were sent already (with the gains the last block's
    // future gave them), the others get theirs now. A step reads its frame before
    // any gain lands on it.
    for (int i = 0; i < frames; ++i) {
        const float gain = Step(left[i], right[i]);
        if (i >= lookAhead_) Apply(left, right, i - lookAhead_, gain);
    }
    // The future gives the gains of the block's last frames; then the state goes back
    // to the block's end, to meet the next block as it really is.
    afterBlock_ = state_;
    for (int j = 0; j < lookAhead_; ++j) {
        const float gain = j < future ? Step(futureLeft[j], futureRight[j]) : Step(0.0f, 0.0f);
        const int frame = frames - lookAhead_ + j;
        if (frame >= 0) Apply(left, right, frame, gain);
    }
    state_ = afterBlock_;

    // The safety stage: whatever the foresight missed is scaled to the ceiling at once.
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        if (peak > target_) Apply(left, right, i, target_ / peak);
    }
}

}  // namespace clavis::audio

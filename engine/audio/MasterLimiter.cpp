#include "engine/audio/MasterLimiter.h"

#include <algorithm>
#include <cmath>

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
    target_ = ceiling_ * 0.99999f;
    releaseKeep_ = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * sampleRate)));
    latency_ = std::max(kDetectDelay + 1, static_cast<int>(std::lround(kLookAheadSeconds * sampleRate)));
    window_ = latency_ - kDetectDelay + 1;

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

    minIndex_.assign(static_cast<size_t>(window_) + 1, 0);
    minGain_.assign(static_cast<size_t>(window_) + 1, 1.0f);
    average_.assign(static_cast<size_t>(window_), 1.0f);
    delayLeft_.assign(static_cast<size_t>(latency_), 0.0f);
    delayRight_.assign(static_cast<size_t>(latency_), 0.0f);
    Reset();
}

void MasterLimiter::Reset() {
    historyLeft_.fill(0.0f);
    historyRight_.fill(0.0f);
    historyPos_ = 0;
    minFront_ = 0;
    minCount_ = 0;
    frame_ = 0;
    reduction_ = 0.0f;
    std::fill(average_.begin(), average_.end(), 1.0f);
    averagePos_ = 0;
    averageSum_ = static_cast<double>(window_);
    belowOne_ = 0;
    std::fill(delayLeft_.begin(), delayLeft_.end(), 0.0f);
    std::fill(delayRight_.begin(), delayRight_.end(), 0.0f);
    delayPos_ = 0;
    lowest_ = 1.0f;
}

float MasterLimiter::TakeLowestGain() {
    const float lowest = lowest_;
    lowest_ = 1.0f;
    return lowest;
}

float MasterLimiter::TruePeak() const {
    // The newest kTaps frames, oldest first; frame m is at kDetectDelay - 1.
    const float* l = historyLeft_.data() + historyPos_ + 1;
    const float* r = historyRight_.data() + historyPos_ + 1;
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
    const int capacity = static_cast<int>(minGain_.size());
    auto wrap = [capacity](int i) { return i >= capacity ? i - capacity : i; };
    // Later frames needing no more than an older one make the older one irrelevant.
    while (minCount_ > 0) {
        const int back = wrap(minFront_ + minCount_ - 1);
        if (minGain_[back] < gain) break;
        --minCount_;
    }
    const int slot = wrap(minFront_ + minCount_);
    minIndex_[slot] = frame_;
    minGain_[slot] = gain;
    ++minCount_;
    while (minIndex_[minFront_] <= frame_ - window_) {
        minFront_ = wrap(minFront_ + 1);
        --minCount_;
    }
    return minGain_[minFront_];
}

float MasterLimiter::Averaged(float gain) {
    const float old = average_[averagePos_];
    if (old != 1.0f) --belowOne_;
    if (gain != 1.0f) ++belowOne_;
    averageSum_ += static_cast<double>(gain) - old;
    average_[averagePos_] = gain;
    averagePos_ = averagePos_ + 1 == window_ ? 0 : averagePos_ + 1;
    if (belowOne_ == 0) {
        averageSum_ = static_cast<double>(window_);  // exact again, whatever rounding gathered
        return 1.0f;
    }
    return static_cast<float>(averageSum_ / window_);
}

void MasterLimiter::Process(float* left, float* right, int frames) {
    if (latency_ == 0 || frames <= 0) return;

    // A quiet block while the gain rests at 1: no frame can need less, so the block
    // only goes through the delay (the common case, and an exact pass-through).
    float loudest = 0.0f;
    for (int i = 0; i < kTaps; ++i)
        loudest = std::max(loudest, std::max(std::fabs(historyLeft_[historyPos_ + 1 + i]), std::fabs(historyRight_[historyPos_ + 1 + i])));
    for (int i = 0; i < frames; ++i) loudest = std::max(loudest, std::max(std::fabs(left[i]), std::fabs(right[i])));
    const bool resting = reduction_ == 0.0f && belowOne_ == 0 && (minCount_ == 0 || minGain_[minFront_] == 1.0f);
    const bool quiet = resting && loudest * interpolatorGain_ <= target_;

    for (int i = 0; i < frames; ++i) {
        const float inLeft = left[i];
        const float inRight = right[i];
        historyLeft_[historyPos_] = historyLeft_[historyPos_ + kTaps] = inLeft;
        historyRight_[historyPos_] = historyRight_[historyPos_ + kTaps] = inRight;

        float gain = 1.0f;
        if (!quiet) {
            // The release works on the reduction (1 - gain), a small number near the
            // end of a release that float keeps exactly, unlike a gain just under 1.
            const float minimum = WindowMinimum(NeededGain(TruePeak()));
            float reduction = reduction_ * releaseKeep_;
            if (reduction < kUnityEpsilon) reduction = 0.0f;
            reduction_ = std::max(1.0f - minimum, reduction);
            gain = Averaged(1.0f - reduction_);
            lowest_ = std::min(lowest_, gain);
        }
        historyPos_ = historyPos_ + 1 == kTaps ? 0 : historyPos_ + 1;
        ++frame_;

        left[i] = delayLeft_[delayPos_] * gain;
        right[i] = delayRight_[delayPos_] * gain;
        delayLeft_[delayPos_] = inLeft;
        delayRight_[delayPos_] = inRight;
        delayPos_ = delayPos_ + 1 == latency_ ? 0 : delayPos_ + 1;
    }
    if (quiet) {
        // Every frame of the block needed a gain of 1: that is the whole window now.
        minFront_ = 0;
        minCount_ = 1;
        minIndex_[0] = frame_ - 1;
        minGain_[0] = 1.0f;
    }
}

}  // namespace clavis::audio

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/audio/MasterLimiter.h"
#include "tests/support/AudioAnalysis.h"

namespace clavis::audio::test {
namespace {

constexpr int kRate = 48000;
using Signal = std::vector<float>;

Signal Make(double seconds, const std::function<double(double)>& wave) {
    Signal out(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(wave(double(i) / kRate));
    return out;
}

enum class Future { Known, Unknown };

// Runs the limiter over a stereo pair in blocks of `block` frames, giving it the
// frames after each block (the signal's own, still untouched) when the future is known.
void Limit(MasterLimiter& limiter, Signal& left, Signal& right, int block, Future future = Future::Known) {
    for (size_t at = 0; at < left.size(); at += block) {
        const int frames = static_cast<int>(std::min<size_t>(block, left.size() - at));
        const size_t next = at + static_cast<size_t>(frames);
        const int ahead = future == Future::Known ? static_cast<int>(std::min<size_t>(limiter.LookAheadFrames(), left.size() - next)) : 0;
        limiter.Process(left.data() + at, right.data() + at, frames, left.data() + next, right.data() + next, ahead);
    }
}

TEST(MasterLimiter, BelowTheCeilingTheOutputIsTheInputBitForBitAtOnce) {
    MasterLimiter limiter;
    limiter.Prepare(kRate);
    EXPECT_GE(limiter.LookAheadFrames(), kRate / 1000) << "a look-ahead of 1 to 2 ms";
    EXPECT_LE(limiter.LookAheadFrames(), 2 * kRate / 1000);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    // A sine close to the ceiling (0.8 < 0.891), with a little noise on it.
    Signal left = Make(1.0, [&](double t) { return 0.75 * std::sin(2 * M_PI * 440 * t) + noise(random); });
    Signal right = Make(1.0, [&](double t) { return 0.5 * std::sin(2 * M_PI * 660 * t); });
    const Signal inLeft = left, inRight = right;
    for (Future future : {Future::Known, Future::Unknown}) {
        left = inLeft;
        right = inRight;
        Limit(limiter, left, right, 256, future);
        ASSERT_EQ(left, inLeft);
        ASSERT_EQ(right, inRight);
        EXPECT_EQ(limiter.TakeLowestGain(), 1.0f);
    }
}

TEST(MasterLimiter, NoSampleAndNoPeakBetweenSamplesGoesAboveTheCeiling) {
    // Allowed true peak above the ceiling, in dB. Full-band noise far over full
    // scale makes the gain move every few frames, which itself adds a little between
    // the samples; the ceiling's 1 dB of headroom covers it.
    struct Case {
        const char* name;
        std::function<double(double)> wave;
        double overDecibels = 0.2;
    };
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, 1.5);
    const Case cases[] = {
        {"sine at 4.7 times full scale", [](double t) { return 4.7 * std::sin(2 * M_PI * 220 * t); }},
        // Sampled at 45 degrees its samples are 0.707 of its peak: the peak lies between them.
        {"quarter-rate sine between its samples", [](double t) { return 1.2 * std::sin(2 * M_PI * kRate / 4 * t + M_PI / 4); }},
        {"square wave", [](double t) { return std::fmod(t * 300, 1.0) < 0.5 ? 1.5 : -1.5; }},
        {"clicks on silence", [](double t) { return std::fmod(t, 0.05) < 1.0 / kRate ? 3.0 : 0.0; }},
        {"loud full-band noise", [&](double) { return gauss(random); }, 0.9},
        {"a quiet tone, then a sudden loud chord",
         [](double t) {
             double a = t < 0.5 ? 0.3 : 2.5;
             return a * (std::sin(2 * M_PI * 261.6 * t) + std::sin(2 * M_PI * 329.6 * t) + std::sin(2 * M_PI * 392 * t)) / 3;
         }},
    };
    for (const Case& c : cases) {
        for (int block : {1, 64, 1024}) {
            SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << block);
            MasterLimiter limiter;
            limiter.Prepare(kRate);
            Signal left = Make(1.0, c.wave);
            Signal right = left;
            for (float& x : right) x *= -0.5f;
            Limit(limiter, left, right, block, Future::Known);
            const double ceiling = limiter.Ceiling();
            EXPECT_LE(clavis::test::AudioAnalysis::TruePeak(left, 0, left.size()), ceiling * std::pow(10.0, c.overDecibels / 20))
                << "true peak within " << c.overDecibels << " dB of the ceiling";
            double samplePeak = 0;
            for (float x : left) samplePeak = std::max(samplePeak, double(std::fabs(x)));
            EXPECT_LE(samplePeak, ceiling);
            EXPECT_GT(samplePeak, ceiling * 0.5) << "the level is brought down to the ceiling, not far below it";
        }
    }
}

TEST(MasterLimiter, TheGainGlidesAndComesBackToExactlyOne) {
    MasterLimiter limiter;
    limiter.Prepare(kRate);
    // A loud half second, then a quiet tone for two seconds.
    Signal left = Make(2.5, [](double t) { return (t < 0.5 ? 3.0 : 0.2) * std::sin(2 * M_PI * 200 * t); });
    Signal right = left;
    const Signal input = left;
    Limit(limiter, left, right, 128);
    const size_t d = 0;
    // The gain (output over input at the peaks of the tone) never jumps.
    float largestStep = clavis::test::AudioAnalysis::LargestStep(left, 0, left.size());
    EXPECT_LT(largestStep, 2 * M_PI * 200 / kRate * limiter.Ceiling() * 2) << "no step much larger than the limited tone's own";
    // Well after the loud part the output is the input again, exactly.
    for (size_t i = size_t(2.0 * kRate); i < left.size(); ++i) ASSERT_EQ(left[i], input[i - d]) << "frame " << i;
    // Half a second after the loud part the gain is on its way back but not there yet: a release, not a jump.
    const double ratio = std::fabs(left[size_t(0.5 * kRate) + d + 20 * 60]) / std::max(1e-9, std::fabs(double(input[size_t(0.5 * kRate) + 20 * 60])));
    EXPECT_LT(ratio, 1.0);
}

TEST(MasterLimiter, AForeseenPeakIsMetByAGlideAnUnforeseenOneAtOnce) {
    // A quiet tone, then a chord at three times full scale from the first frame of a block:
    // only the future given with the block before tells of it.
    constexpr int kBlock = 128;
    const size_t onset = size_t(0.25 * kRate) / kBlock * kBlock;
    auto wave = [&](double t) {
        if (size_t(t * kRate + 0.5) < onset) return 0.3 * std::sin(2 * M_PI * 261.6 * t);
        const double since = t - double(onset) / kRate;  // every tone at its crest at the onset
        return (std::cos(2 * M_PI * 261.6 * since) + std::cos(2 * M_PI * 329.6 * since) + std::cos(2 * M_PI * 392 * since));
    };
    for (Future future : {Future::Known, Future::Unknown}) {
        SCOPED_TRACE(future == Future::Known ? "future known" : "future unknown");
        MasterLimiter limiter;
        limiter.Prepare(kRate);
        Signal left = Make(0.5, wave);
        Signal right = left;
        const Signal input = left;
        Limit(limiter, left, right, kBlock, future);
        double samplePeak = 0;
        for (float x : left) samplePeak = std::max(samplePeak, double(std::fabs(x)));
        EXPECT_LE(samplePeak, limiter.Ceiling());
        // Just before the onset: brought down ahead of it only when the limiter saw it coming.
        const double before = std::fabs(left[onset - 8]) / std::max(1e-9, std::fabs(double(input[onset - 8])));
        if (future == Future::Known) {
            EXPECT_LT(before, 0.9) << "the gain falls before the peak";
            EXPECT_LE(clavis::test::AudioAnalysis::TruePeak(left, 0, left.size()), limiter.Ceiling() * std::pow(10.0, 0.2 / 20));
        } else {
            EXPECT_EQ(before, 1.0) << "nothing known, nothing done before the onset";
        }
    }
}

}  // namespace
}  // namespace clavis::audio::test

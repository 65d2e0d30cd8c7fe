/*
 * Feeds synthetic tones to SustainLoop::Make and checks when it finds a loop and what it does to
 * the samples. A steady tone must get a loop of allowed length with a smooth seam, while a
 * decaying or short one must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/bank/SustainLoop.h"

namespace clavis::audio {
namespace {

constexpr int kRate = 48000;

// Stereo float: a tone with vibrato whose level follows `level(t)`, for `seconds`.
std::vector<float> Tone(double seconds, double (*level)(double)) {
    // Adding up the phase step by step lets the vibrato bend the pitch without jumps. Each frame
    // is two floats, left then right at half level, so the left sample of frame i is at 2 * i.
    std::vector<float> out;
    double phase = 0;
    for (int i = 0; i < seconds * kRate; ++i) {
        double t = double(i) / kRate;
        phase += 2 * M_PI * 220 * (1 + 0.004 * std::sin(2 * M_PI * 5.3 * t)) / kRate;
        float x = static_cast<float>(level(t) * (0.3 * std::sin(phase) + 0.1 * std::sin(3 * phase + 0.5)));
        out.push_back(x);
        out.push_back(0.5f * x);
    }
    return out;
}

TEST(SustainLoop, ASteadyNoteLoopsSeamlesslyAndADecayingOneDoesNot) {
    std::vector<float> steady = Tone(3.5, [](double t) { return std::min(1.0, t / 0.2); });
    // Make writes its cross-fade into the buffer it is given, so a copy is needed to compare with.
    const std::vector<float> original = steady;
    const size_t hold = 3 * kRate;
    auto loop = SustainLoop::Make(steady, hold, kRate);
    ASSERT_TRUE(loop);
    EXPECT_LT(loop->end, hold);
    EXPECT_GE(loop->end - loop->start, size_t(SustainLoop::kMinLoopSeconds * kRate));
    EXPECT_LE(loop->end - loop->start, size_t(SustainLoop::kMaxLoopSeconds * kRate));
    // Played around the seam, the left channel steps no more than the tone itself does.
    float own = 0;
    // The tone's largest step between neighbouring left samples is measured from second 1 to 2,
    // well after the 0.2 s attack.
    for (size_t i = kRate + 1; i < 2 * size_t(kRate); ++i) own = std::max(own, std::fabs(original[2 * i] - original[2 * i - 2]));
    // The end is exclusive: playback goes from frame end - 1 straight to start.
    const float seam = std::fabs(steady[2 * loop->start] - steady[2 * (loop->end - 1)]);
    EXPECT_LE(seam, own * 1.05f);
    // Nothing outside the cross-fade before the end was touched.
    for (size_t i = 0; i < loop->end - size_t(SustainLoop::kCrossfadeSeconds * kRate); ++i) ASSERT_EQ(steady[i], original[i]);

    std::vector<float> decaying = Tone(3.5, [](double t) { return std::exp(-t); });
    const std::vector<float> before = decaying;
    EXPECT_FALSE(SustainLoop::Make(decaying, hold, kRate));
    EXPECT_EQ(decaying, before) << "left alone";
    // The level is constant here, so decay cannot be the reason for the refusal.
    std::vector<float> tooShort = Tone(1.2, [](double) { return 1.0; });
    EXPECT_FALSE(SustainLoop::Make(tooShort, size_t(1.2 * kRate), kRate));
}

}  // namespace
}  // namespace clavis::audio

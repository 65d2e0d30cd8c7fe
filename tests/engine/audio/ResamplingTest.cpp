/*
 * Measures what playing a clip at another speed does to its sound. Each test sends a sine through
 * the instrument mixer with PitchShifter set and renders it offline. The parameterised test then
 * looks at peak frequency and level over several clip rates, device rates and pitches, while the
 * last one subtracts the best-fitting ideal sine and judges what is left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

struct PitchCase {
    const char* name;
    int clipRate;
    int channels;
    float pitch;  // "PitchShifter" of the instrument mixer
    int deviceRate;
};

class Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(Pitch, SpectralPeakLandsAtClipFrequencyTimesPitch) {
    const PitchCase& c = GetParam();
    AudioEngineConfig config;
    config.sampleRate = c.deviceRate;
    OfflineRig rig(256, config);
    Mixer* mixer = rig.LoadAssetMixer("InstrumentMixer.json");
    ASSERT_NE(mixer, nullptr);
    ASSERT_TRUE(mixer->SetFloat("PitchShifter", c.pitch));

    SourceId id = rig.engine.CreateSource();
    // Three seconds are enough for the highest pitch: 1.2 s of output at 1.35 uses up 1.62 s of
    // clip.
    rig.engine.SetClip(id, MakeClip(SineData(261.6, 3.0, c.clipRate, c.channels)));
    ASSERT_TRUE(rig.engine.SetOutput(id, mixer));
    rig.engine.Play(id);
    rig.Render(1.2);

    std::vector<float> window(rig.left.begin() + rig.Frame(0.1), rig.left.begin() + rig.Frame(1.1));
    const double expected = 261.6 * c.pitch;
    // The clip and device rates must cancel out, leaving pitch alone. A 44.1 kHz clip played at 48
    // kHz without conversion would come out at 284.7 Hz instead of 261.6, almost 9% off and far
    // outside the 1% allowed.
    EXPECT_NEAR(PeakFrequency(window, c.deviceRate), expected, expected * 0.01);
    EXPECT_NEAR(Rms(window), 0.5 / std::sqrt(2.0), 0.02) << "resampling keeps the level";
    if (c.channels == 1) {
        EXPECT_EQ(rig.left, rig.right) << "a mono clip sounds in the middle";
    }
}

// WheelCentre is a pitch a hair off 1, which must sound like no bend at all.
INSTANTIATE_TEST_SUITE_P(
    Rates, Pitch,
    ::testing::Values(PitchCase{"Native", 48000, 2, 1.0f, 48000}, PitchCase{"Clip44k", 44100, 2, 1.0f, 48000},
                      PitchCase{"MonoClip22k", 22050, 1, 1.0f, 48000}, PitchCase{"BendUp", 48000, 2, 1.35f, 48000},
                      PitchCase{"BendDown", 48000, 2, 0.65f, 48000}, PitchCase{"BendUp44k", 44100, 2, 1.35f, 48000},
                      PitchCase{"WheelCentre", 48000, 2, 1.0000213f, 48000},
                      PitchCase{"Device44k", 48000, 2, 1.2f, 44100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Resampling, CubicInterpolationKeepsASineClean) {
    // A 3 kHz tone bent by 1.35 at 48 kHz: linear interpolation leaves images around
    // -40 dB; a cubic one keeps the error well below that.
    OfflineRig rig;
    Mixer* mixer = rig.LoadAssetMixer("InstrumentMixer.json");
    ASSERT_NE(mixer, nullptr);
    mixer->SetFloat("PitchShifter", 1.35f);
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetOutput(id, mixer);
    rig.engine.SetClip(id, MakeClip(SineData(3000.0, 1.0)));
    rig.engine.Play(id);
    rig.Render(0.5);

    const double f = 3000.0 * 1.35;
    double worst = 0.0;
    // Compare with the ideal sine of the same phase, fitted by least squares.
    const size_t begin = rig.Frame(0.1), end = rig.Frame(0.4);
    // Sums for fitting a * sin + b * cos to the output. Fitting both parts finds the phase by
    // itself, so a delay in the engine does not count as an error.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t i = begin; i < end; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        const double s = std::sin(2 * std::numbers::pi * f * t), co = std::cos(2 * std::numbers::pi * f * t);
        ss += s * s; sc += s * co; cc += co * co; ys += rig.left[i] * s; yc += rig.left[i] * co;
    }
    // Solves the two normal equations by Cramer's rule. The window holds 14400 frames and 1215
    // whole cycles of 4050 Hz, so ss and cc are about 7200 and sc about 0, which keeps the
    // determinant far from zero.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    for (size_t i = begin; i < end; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        worst = std::max(worst, std::abs(rig.left[i] - (a * std::sin(2 * std::numbers::pi * f * t) + b * std::cos(2 * std::numbers::pi * f * t))));
    }
    EXPECT_NEAR(std::hypot(a, b), 0.5, 0.01);
    // The limit is 0.0025 for a single worst sample, not an average, so one bad frame is enough to
    // fail.
    EXPECT_LT(worst, 0.5 * 0.005) << "interpolation error above -46 dB";
}

}  // namespace
}  // namespace clavis::audio::test

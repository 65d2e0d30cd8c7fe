/*
 * Plays short bursts and tones through mixer effects in an offline rig and measures the rendered
 * samples: how long a tail lasts, where echoes fall, how far a level swings. Mixers come either
 * from the instrument mixer's file or from a config built in the test. Each test sets up the
 * source, its output and its clip, starts it, and then renders, since the measurements read what
 * the rig has gathered in its output vectors.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

// Time at which the output (10 ms RMS windows) last exceeds `level`.
double TailEnd(const std::vector<float>& signal, double level, int sampleRate) {
    // At 48000 Hz a window is 480 frames, so results are multiples of 10 ms. A last, partial
    // window is not measured.
    const size_t window = sampleRate / 100;
    double end = 0.0;
    for (size_t i = 0; i + window <= signal.size(); i += window) {
        // Later loud windows overwrite earlier ones, so a quiet gap does not end the tail. If no
        // window is loud enough the result stays 0.
        if (Rms(signal, i, i + window) > level) end = static_cast<double>(i + window) / sampleRate;
    }
    return end;
}

// The end is clamped to the signal, and the first of equal peaks wins. An empty range gives back
// `begin`.
size_t ArgMaxAbs(const std::vector<float>& signal, size_t begin, size_t end) {
    size_t best = begin;
    for (size_t i = begin; i < end && i < signal.size(); ++i) {
        if (std::abs(signal[i]) > std::abs(signal[best])) best = i;
    }
    return best;
}

// Plays a 50 ms burst through the instrument mixer with the reverb at `roomLevel` mB.
std::vector<float> ReverbResponse(float roomLevel) {
    OfflineRig rig;
    Mixer* mixer = rig.LoadAssetMixer("InstrumentMixer.json");
    // A fatal ASSERT cannot be used in a function that returns a value, hence EXPECT here.
    EXPECT_TRUE(mixer->SetFloat("InstrumentReverb", roomLevel));
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetOutput(id, mixer);
    rig.engine.SetClip(id, MakeClip(BurstData(400.0, 0.05, 0.1)));
    rig.engine.Play(id);
    // Four seconds leave room to see the tail end, as the longest one accepted is 3.5 s.
    rig.Render(4.0);
    return rig.left;
}

TEST(Reverb, SwitchedOnGivesATailOfSecondsAndSwitchedOffNone) {
    const std::vector<float> on = ReverbResponse(0.0f);
    const std::vector<float> off = ReverbResponse(-10000.0f);
    // The first 2400 frames are the 50 ms of the burst. The reference comes from the run with the
    // reverb off, so that no room sound adds to it.
    const double burst = Rms(off, 0, 2400);
    const double sixtyDbDown = burst * 1e-3;
    // The burst ends at 0.05 s and TailEnd moves in 10 ms steps, so this accepts 0.06 at the
    // latest.
    EXPECT_LT(TailEnd(off, sixtyDbDown, 48000), 0.07);
    const double tail = TailEnd(on, sixtyDbDown, 48000);
    EXPECT_GT(tail, 1.5) << "a couple of seconds of room";
    EXPECT_LT(tail, 3.5);
    EXPECT_GT(Rms(on, 4800, 9600), burst * 0.05) << "clearly audible just after the note";
    EXPECT_LT(MaxAbs(off, 4800), 1e-7) << "-10000 mB is silence";
}

TEST(Reverb, RoomLevelIsInMillibels) {
    const std::vector<float> full = ReverbResponse(0.0f);
    const std::vector<float> down = ReverbResponse(-2000.0f);  // -20 dB
    // From 0.2 s to 1 s the burst is over and only the room sounds, so the dry signal cannot hide
    // the change. -20 dB is a factor of 10^(-20/20) = 0.1 in amplitude.
    const double ratio = Rms(down, 9600, 48000) / Rms(full, 9600, 48000);
    EXPECT_NEAR(ratio, 0.1, 0.01);
}

struct EchoCase {
    const char* name;
    float timeMs;
    float feedback;
};

class Echo : public ::testing::TestWithParam<EchoCase> {};

TEST_P(Echo, RepeatsComeAtTheConfiguredTimeAndFallByTheFeedback) {
    const EchoCase& c = GetParam();
    // With no damping the repeats keep their spectrum, so their levels differ by the feedback
    // alone.
    MixerConfig config;
    config.name = "EchoTest";
    config.groups.push_back({"Main", "", 0.0f, 1.0f,
                             {{"Echo", "delay", {{"wet", 1.0f}, {"timeMs", c.timeMs}, {"feedback", c.feedback},
                                                 {"damping", 0.0f}}}}});
    OfflineRig rig;
    Result<Mixer*> mixer = rig.engine.AddMixer(config);
    ASSERT_TRUE(mixer.Ok()) << mixer.Message();
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetOutput(id, *mixer);
    rig.engine.SetClip(id, MakeClip(BurstData(1000.0, 0.02, 0.05)));
    rig.engine.Play(id);
    // Long enough for the second echo's whole window, because `centre` does not check the end of
    // the output. At 120 ms this renders 0.46 s, and that echo is over before 0.3 s.
    rig.Render(3.0 * c.timeMs / 1000.0 + 0.1);

    // Where each burst sits: the centre of its energy, and how strong it is.
    const std::vector<float>& out = rig.left;
    const double delay = c.timeMs / 1000.0 * 48000.0;
    const size_t half = rig.Frame(0.02);
    // Weighting each frame by its energy finds the middle of a burst to a fraction of a frame,
    // which the one-frame tolerance below relies on. `around` must be at least `half`, or the
    // unsigned start index would wrap; the first call uses exactly `half`.
    auto centre = [&](double around) {
        double sum = 0.0, weighted = 0.0;
        for (size_t i = static_cast<size_t>(around) - half; i < static_cast<size_t>(around) + half; ++i) {
            sum += out[i] * out[i];
            weighted += static_cast<double>(i) * out[i] * out[i];
        }
        return weighted / sum;
    };
    const double direct = centre(static_cast<double>(half));
    // Each search starts from the centre just measured, so a constant delay of the whole output
    // cancels out of the differences.
    const double first = centre(direct + delay);
    const double second = centre(first + delay);
    EXPECT_NEAR(first - direct, delay, 1.0);
    EXPECT_NEAR(second - first, delay, 1.0);
    auto level = [&](double at) {  // the burst's energy, as an amplitude
        const size_t middle = static_cast<size_t>(at);
        const size_t begin = middle > half ? middle - half : 0;
        // RMS times the root of the frame count is the root of the summed squares, which does not
        // depend on window length. That matters for the direct burst: its middle is near 10 ms, so
        // its 20 ms half window is cut off at frame 0 and is shorter than the echoes' windows.
        return Rms(out, begin, middle + half) * std::sqrt(static_cast<double>(middle + half - begin));
    };
    EXPECT_NEAR(level(first) / level(direct), 1.0, 0.02) << "wet 1: the first echo at full level";
    // The first echo has not been through the feedback yet, so the factor first shows between the
    // second and the first: levels run 1, 1, 0.3 for the short case.
    EXPECT_NEAR(level(second) / level(first), c.feedback, 0.02);
    EXPECT_LT(MaxAbs(out, rig.Frame(0.06), static_cast<size_t>(first) - half), 1e-4) << "nothing before the echo";
}

// The shortest time, 120 ms, still keeps the 40 ms measuring windows of neighbouring bursts apart.
// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Times, Echo,
                         ::testing::Values(EchoCase{"Short", 120.0f, 0.3f}, EchoCase{"Medium", 350.0f, 0.45f},
                                           EchoCase{"Long", 750.0f, 0.6f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The instrument mixer's switches, with the values the app writes.
struct SwitchCase {
    const char* parameter;
    // Both values are in the parameter's own unit: the reverb takes millibels, so its off is
    // -10000 where the others use 0.
    float on;
    float off;
};

class InstrumentSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(InstrumentSwitch, OnIsClearlyAudibleAndOffGivesTheDrySoundBack) {
    const SwitchCase& c = GetParam();
    // The two rigs get the same source and mixer and differ only in the switch under test. Neither
    // has the limiter, whose gain would follow the louder wet signal and spoil the exact
    // comparison.
    OfflineRig dry(256, Unlimited());
    OfflineRig wet(256, Unlimited());
    for (OfflineRig* rig : {&dry, &wet}) {
        Mixer* mixer = rig->LoadAssetMixer("InstrumentMixer.json");
        ASSERT_NE(mixer, nullptr);
        SourceId id = rig->engine.CreateSource();
        rig->engine.SetOutput(id, mixer);
        rig->engine.SetLoop(id, true);
        auto burst = BurstData(330.0, 0.2, 1.0);  // a note every second
        rig->engine.SetClip(id, MakeClip(burst));
        rig->engine.Play(id);
    }
    Mixer* mixer = wet.engine.FindMixer("InstrumentMixer");
    ASSERT_TRUE(mixer->SetFloat(c.parameter, c.on));
    dry.Render(2.0);
    wet.Render(2.0);
    std::vector<float> difference(dry.left.size());
    // Both rigs have rendered the same frames, so subtracting leaves only what the effect added.
    for (size_t i = 0; i < difference.size(); ++i) difference[i] = wet.left[i] - dry.left[i];
    EXPECT_GT(Rms(difference), 0.2 * Rms(dry.left)) << c.parameter << " on is not clearly audible";

    ASSERT_TRUE(mixer->SetFloat(c.parameter, c.off));
    EXPECT_EQ(mixer->GetFloat(c.parameter), c.off);
    // Both rigs must render every stretch, this one included, or their frames would no longer line
    // up.
    dry.Render(0.1);  // the switch ramps for a few ms
    wet.Render(0.1);
    // The second compared runs from 2.1 s to 3.1 s, which takes in the end of one note and the
    // start of the next, so it does not just compare silence with silence.
    const size_t begin = dry.Render(1.0);
    wet.Render(1.0);
    for (size_t i = begin; i < dry.left.size(); ++i) {
        // Exact equality means an effect that is off has to leave the samples untouched, not
        // merely add something very quiet. ASSERT stops at the first differing frame instead of
        // reporting thousands.
        ASSERT_EQ(wet.left[i], dry.left[i]) << c.parameter << " off still sounds at frame " << i;
        ASSERT_EQ(wet.right[i], dry.right[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(AppValues, InstrumentSwitch,
                         ::testing::Values(SwitchCase{"InstrumentReverb", 0.0f, -10000.0f},
                                           SwitchCase{"InstrumentDelay", 1.0f, 0.0f},
                                           SwitchCase{"InstrumentDelay2", 0.6f, 0.0f},
                                           SwitchCase{"InstrumentFlange", 1.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.parameter); });

TEST(InstrumentMixerFile, TheTwoDelaysDifferInTimeAndFeedback) {
    auto echoTimes = [](const char* parameter, float on) {
        OfflineRig rig;
        Mixer* mixer = rig.LoadAssetMixer("InstrumentMixer.json");
        mixer->SetFloat(parameter, on);
        SourceId id = rig.engine.CreateSource();
        rig.engine.SetOutput(id, mixer);
        rig.engine.SetClip(id, MakeClip(BurstData(1000.0, 0.02, 0.05)));
        rig.engine.Play(id);
        rig.Render(1.2);
        // The search starts at 50 ms, past the 20 ms burst, so the loudest sample found belongs to
        // an echo and not to the direct sound.
        const size_t first = ArgMaxAbs(rig.left, rig.Frame(0.05), rig.left.size());
        return static_cast<double>(first) / 48000.0;
    };
    const double delay1 = echoTimes("InstrumentDelay", 1.0f);
    const double delay2 = echoTimes("InstrumentDelay2", 0.6f);
    EXPECT_GT(delay1, 0.3);
    EXPECT_LT(delay1, 0.42);
    EXPECT_GT(std::abs(delay2 - delay1), 0.05);
}

TEST(Flanger, SweepsNotchesThroughTheSpectrum) {
    // Two tones far apart: the moving notches make their balance swing over time.
    MixerConfig config;
    config.name = "FlangeTest";
    config.groups.push_back({"Main", "", 0.0f, 1.0f,
                             {{"Flange", "flanger", {{"wet", 1.0f}, {"delayMs", 2.5f}, {"depthMs", 2.0f},
                                                     {"rateHz", 1.0f}, {"feedback", 0.6f}}}}});
    OfflineRig rig;
    Result<Mixer*> mixer = rig.engine.AddMixer(config);
    ASSERT_TRUE(mixer.Ok()) << mixer.Message();
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetOutput(id, *mixer);
    rig.engine.SetClip(id, MakeClip(SineData(700.0, 2.0)));
    rig.engine.Play(id);
    rig.Render(1.5);
    double low = 1e9, high = 0.0;
    // The first 0.1 s skips the onset, and the 1.3 s measured covers a full sweep at 1 Hz. Each 20
    // ms window holds 14 whole cycles of the 700 Hz sine, so its RMS does not depend on the phase
    // at which it starts.
    for (double t = 0.1; t < 1.4; t += 0.02) {
        const double level = Rms(rig.left, rig.Frame(t), rig.Frame(t + 0.02));
        low = std::min(low, level);
        high = std::max(high, level);
    }
    EXPECT_GT(high / low, 3.0) << "a sine through a flanger swells and dips as the notches pass";
}

}  // namespace
}  // namespace clavis::audio::test

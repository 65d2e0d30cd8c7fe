#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/bank/SoundFontLocator.h"
#include "sound/chords/Chord.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/WavFile.h"

namespace clavis::test {
namespace {

constexpr int kRate = 48000;
constexpr double kBeat = 0.6;  // the loops' native 100 BPM
const std::string kKeys = "/Canvas/Keyboard/Viewport/keysPanel/";
const std::string kFollowSwitch = "/Canvas/Panels/Loops/Body/Content/Follow/FollowSwitch/Switch";

// A chord held at `at` seconds into the take, by its keys in the lowest octave.
struct Change {
    double at;
    std::vector<std::string> keys;
    Chord chord;
};
const std::vector<Change> kChanges = {
    {0.9, {"C2", "F2", "A2"}, {5, ChordKind::Major}},                      // F
    {3.3, {"G2", "B2", "D2", "F2"}, {7, ChordKind::Seventh}},              // G7
    {5.7, {"Gs2", "A2"}, {9, ChordKind::Minor}},                           // Am, single finger
    {8.1, {"D2", "Fs2", "A2"}, {2, ChordKind::Major}},                     // D
};
constexpr double kTake = 10.5;

// One take of `loop` while the chords above are held (follow) or not.
std::string Take(const TempDir& dir, const std::string& name, const std::string& loop, bool follow) {
    std::string script = "toggle " + kFollowSwitch + (follow ? " on" : " off") + "\nframe\n";
    script += "record start " + (dir / (name + ".wav")).string() + "\ncall /DrumManager DrumManagerScript." + loop + "Active\n";
    double now = 0;
    for (const Change& change : kChanges) {
        script += "wait " + std::to_string(change.at - now) + "\n";
        for (const auto& key : change.keys) script += "call " + kKeys + key + " KeyScript.SoundPlay\n";
        script += "frame\n";
        for (const auto& key : change.keys) script += "call " + kKeys + key + " KeyScript.SoundStop\n";
        now = change.at + 0.016;
    }
    return script + "wait " + std::to_string(kTake - now) + "\nrecord stop\ncall /DrumManager DrumManagerScript.PlayOrStopDrums\nwait 0.1\n";
}

// The energy of each pitch class over [from, to) seconds: every note from C2 to B6.
std::array<double, 12> Profile(const std::vector<float>& x, double from, double to) {
    std::array<double, 12> profile{};
    for (int note = 36; note < 96; ++note)
        profile[note % 12] += AudioAnalysis::PowerAt(x, kRate, 440.0 * std::pow(2.0, (note - 69) / 12.0), size_t(from * kRate), size_t(to * kRate));
    return profile;
}

// The share of the profile's energy in the chord's notes.
double ChordShare(const std::array<double, 12>& profile, const Chord& chord) {
    double in = 0, all = 0;
    for (int pc = 0; pc < 12; ++pc) all += profile[pc];
    for (int interval : chord.Intervals()) in += profile[(chord.root + interval) % 12];
    return all > 0 ? in / all : 0;
}

// The first beat at or after `t`, plus one more: the chord is read in the frame
// after its keys and the loop moves on at its next beat.
double BeatAfter(double t) { return std::ceil(t / kBeat + 1e-9) * kBeat; }

// The hits' times (s): where the signal's steps (its highs: the drums, not the
// bass) rise above `level` after at least `gap` seconds below it.
std::vector<double> Onsets(const std::vector<float>& x, float level, double gap = 0.12) {
    std::vector<double> onsets;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t i = 1; i < x.size(); ++i) {
        if (std::fabs(x[i] - x[i - 1]) < level) continue;
        if (!any || i - lastLoud >= size_t(gap * kRate)) onsets.push_back(double(i) / kRate);
        any = true;
        lastLoud = i;
    }
    return onsets;
}

struct FollowRuns : ::testing::Test {
    static void SetUpTestSuite() {
        if (!audio::SoundFontLocator().Find("fluid").Ok()) return;
        dir = std::make_unique<TempDir>();
        run = RunScript("frame\n" + Take(*dir, "hymn", "Chord12", true) + Take(*dir, "rock", "Drum1", true) +
                            Take(*dir, "rockPlain", "Drum1", false) + "quit\n",
                        *dir);
    }
    static void TearDownTestSuite() { dir.reset(); }
    void SetUp() override {
        CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
        if (!audio::SoundFontLocator().Find("fluid").Ok()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    static std::vector<float> Wav(const std::string& name) { return ReadWavLeft((*dir / (name + ".wav")).string()); }

    static inline std::unique_ptr<TempDir> dir;
    static inline RunResult run;
};

// After each change the accompaniment plays the held chord from the next beat on:
// most of its energy lies in the chord's notes, where before the change it did not.
TEST_F(FollowRuns, TheChordLoopPlaysTheHeldChordFromTheNextBeat) {
    const auto x = Wav("hymn");
    ASSERT_GT(x.size(), size_t((kTake - 0.5) * kRate));
    for (size_t i = 0; i < kChanges.size(); ++i) {
        const Change& change = kChanges[i];
        const double from = BeatAfter(change.at) + 0.1, to = i + 1 < kChanges.size() ? kChanges[i + 1].at : kTake - 0.2;
        const auto profile = Profile(x, from, to);
        EXPECT_GT(ChordShare(profile, change.chord), 0.7) << change.chord.Name() << " from " << from << " s";
        if (i > 0) {
            // The beat before the switch still plays the chord before.
            const double before = BeatAfter(change.at) - kBeat;
            EXPECT_GT(ChordShare(Profile(x, before - kBeat + 0.1, before), kChanges[i - 1].chord), 0.6) << "before " << change.chord.Name();
        }
    }
    // What it left is gone: F major has no B, which the loop's G bar has.
    const auto f = Profile(x, BeatAfter(kChanges[0].at) + 0.1, kChanges[1].at);
    EXPECT_LT(f[11] / (f[5] + f[9] + f[0] + f[11]), 0.05) << "no B in F major";
}

// The switches make no click: the largest sample step around each is no larger
// than around the loop's other beats, where its own notes start.
TEST_F(FollowRuns, TheSwitchAtABeatMakesNoClick) {
    for (const char* name : {"hymn", "rock"}) {
        const auto x = Wav(name);
        auto stepAround = [&](double t) {
            return AudioAnalysis::LargestStep(x, size_t(std::max(0.0, t - 0.01) * kRate), size_t((t + 0.03) * kRate));
        };
        float others = 0;
        std::vector<double> switches;
        for (const Change& change : kChanges) switches.push_back(BeatAfter(change.at));
        for (double beat = kBeat; beat < kTake - kBeat; beat += kBeat) {
            const bool isSwitch = std::any_of(switches.begin(), switches.end(), [&](double s) { return std::abs(s - beat) < 0.01; });
            if (!isSwitch) others = std::max(others, stepAround(beat));
        }
        for (double s : switches) EXPECT_LE(stepAround(s), others * 1.1f) << name << ": the switch at " << s << " s";
    }
}

// A drum loop's bass follows the chords while the drum pattern keeps its groove:
// the hits come where they come without following.
TEST_F(FollowRuns, TheDrumLoopKeepsItsHitsAndItsBassFollows) {
    const auto followed = Wav("rock"), plain = Wav("rockPlain");
    const float level = 0.35f * AudioAnalysis::LargestStep(plain, 0, plain.size());
    const auto a = Onsets(followed, level), b = Onsets(plain, level);
    ASSERT_GE(b.size(), 10u);
    ASSERT_EQ(a.size(), b.size());
    // Each take is timed from its first hit: the takes begin a block apart at most.
    for (size_t i = 1; i < a.size(); ++i) EXPECT_NEAR(a[i] - a[0], b[i] - b[0], 0.01) << "hit " << i;
    // The bass (below C4) plays the chord's notes.
    const Change& g7 = kChanges[1];
    std::array<double, 12> bass{};
    const double from = BeatAfter(g7.at) + 0.1, to = kChanges[2].at;
    for (int note = 28; note < 60; ++note)
        bass[note % 12] += AudioAnalysis::PowerAt(followed, kRate, 440.0 * std::pow(2.0, (note - 69) / 12.0), size_t(from * kRate), size_t(to * kRate));
    EXPECT_GT(ChordShare(bass, g7.chord), 0.6);
}

}  // namespace
}  // namespace clavis::test

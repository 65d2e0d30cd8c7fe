// Soft notes darker: with "SoftNotesDarker" on, a note's timbre follows its velocity
// (a soft piano note is darker, not only quieter) while its level still follows the
// velocity curve; off, the velocity changes the level alone, as it always did.
// Measured on offline renders of a key played as the MIDI bridge plays it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/audio/bank/InstrumentBank.h"
#include "keyboard/TouchDynamics.h"
#include "settings/SettingKeys.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/Environment.h"
#include "tests/support/Fft.h"
#include "tests/support/ListeningPiano.h"

namespace clavis::test {
namespace {

constexpr int kRate = ListeningPiano::kRate;
constexpr int kNormalCurve = 2;

// Power-weighted mean frequency between 100 Hz and 10 kHz of x[begin, begin + 0.5 s).
double SpectralCentroid(const std::vector<float>& x, size_t begin) {
    const size_t length = kRate / 2;
    std::vector<std::complex<double>> bins(32768);
    for (size_t i = 0; i < length && begin + i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(length));
        bins[i] = x[begin + i] * hann;
    }
    Fft(bins);
    double weighted = 0, total = 0;
    for (size_t k = 1; k < bins.size() / 2; ++k) {
        const double hz = static_cast<double>(k) * kRate / static_cast<double>(bins.size());
        if (hz < 100.0 || hz > 10000.0) continue;
        const double power = std::norm(bins[k]);
        weighted += hz * power;
        total += power;
    }
    return total > 0 ? weighted / total : 0.0;
}

constexpr double kC4 = 261.63;

struct Note {
    double centroid = 0;     // Hz
    double level = 0;        // dBFS RMS over the first 0.5 s
    double fundamental = 0;  // dB of the power at C4's fundamental over the same time
};

double Decibels(double x) { return 10.0 * std::log10(x + 1e-24); }

// One key for each instrument's C4, all in one engine, played at several
// velocities in turn.
struct DynamicKeys : ListeningPiano {
    explicit DynamicKeys(const std::vector<std::string>& instruments) {
        nlohmann::json keys = nlohmann::json::array();
        for (const std::string& instrument : instruments)
            keys.push_back(KeyObject(instrument, "", {{"note", 60}}, {{"clip", instrument + "/60"}, {"output", "InstrumentMixer"}}));
        LoadAndListen(keys);
        Store(SettingKeys::kVelocityCurve, kNormalCurve);
    }
    // Waits (in real time) until the instrument's whole samples are in, so that
    // every measured note starts from the same PCM however loaded the machine is.
    void WaitForSamples(const std::string& instrument) {
        audio::InstrumentBank* bank = engine->Bank();
        ASSERT_NE(bank, nullptr);
        ASSERT_TRUE(bank->WaitUntilReady(instrument, std::chrono::seconds(60)).Ok()) << instrument;
        Frame(kFrame);
    }
    Note Play(const std::string& instrument, int velocity) {
        KeyScript& key = Key("/" + instrument);
        const auto& clip = Source("/" + instrument).GetClip();
        EXPECT_TRUE(clip && clip->IsReady() && clip->Data()->headFrames == 0) << instrument << ": its whole sample is in";
        const size_t start = Now();
        key.SoundPlayAt(TouchDynamics::CurveLevel(kNormalCurve, velocity), velocity);
        for (double t = 0; t < 0.55; t += kFrame) Frame(kFrame);
        key.SoundStop();
        Source("/" + instrument).SetVolume(0.0f);  // silent at once for the next note
        for (double t = 0; t < 0.05; t += kFrame) Frame(kFrame);
        const size_t end = start + At(0.5);
        const double rms = AudioAnalysis::Rms(left, start, end);
        return {SpectralCentroid(left, start), Decibels(rms * rms), Decibels(AudioAnalysis::PowerAt(left, kRate, kC4, start, end))};
    }
};

// The pianos reach the target darkness at velocity 30 (a centroid at least 15 %
// below the one at 127), but for one whose C4 has next to no partials to take
// away (its loud centroid within 20 % of the fundamental). The fundamental's level
// at each velocity stays the curve's (within 1 dB of 20 log10(v / 127) below the
// loud note); the partials taken away lower the whole note's level a little more
// (printed). Without the option a soft note has the loud one's centroid and the
// curve's level. Two instruments of each other family are measured with them.
TEST(SoftNotesDarker, SoftNotesAreDarkerAndKeepTheirCurvesLevel) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    const int velocities[] = {30, 64, 100, 127};
    std::vector<std::string> instruments;
    for (int piano = 1; piano <= 12; ++piano) instruments.push_back("Piano" + std::to_string(piano));
    for (const char* other : {"Bell1", "Bell4", "Flute2", "Flute5", "Other3", "Other6", "Other8", "Other12"}) instruments.push_back(other);

    std::printf("%-8s %-4s %8s %8s  %s\n", "", "vel", "off Hz", "on Hz", "on: RMS dBFS, fundamental dB from 127 (off: RMS dBFS)");
    DynamicKeys keys(instruments);
    for (const std::string& instrument : instruments) {
        keys.WaitForSamples(instrument);
        if (::testing::Test::HasFatalFailure()) return;
        Note plain[4], darker[4];
        for (bool on : {false, true}) {
            keys.Store(SettingKeys::kSoftNotesDarker, on ? 1 : 0);
            for (int i = 0; i < 4; ++i) (on ? darker : plain)[i] = keys.Play(instrument, velocities[i]);
        }
        for (int i = 0; i < 4; ++i)
            std::printf("%-8s %4d %8.0f %8.0f  %6.1f %6.1f (%6.1f)\n", instrument.c_str(), velocities[i], plain[i].centroid,
                        darker[i].centroid, darker[i].level, darker[i].fundamental - darker[3].fundamental, plain[i].level);
        const bool piano = instrument.rfind("Piano", 0) == 0;
        EXPECT_NEAR(plain[0].centroid, plain[3].centroid, 0.02 * plain[3].centroid) << instrument << ": off, only the level changes";
        EXPECT_NEAR(darker[3].centroid, plain[3].centroid, 0.01 * plain[3].centroid) << instrument << ": a full-velocity note as rendered";
        if (piano && darker[3].centroid > 1.2 * kC4) {
            EXPECT_LT(darker[0].centroid, 0.85 * darker[3].centroid) << instrument;
        }
        EXPECT_LT(darker[0].centroid, darker[1].centroid) << instrument << ": darker the softer";
        for (int i = 0; i < 3; ++i) {
            const double curve = 20.0 * std::log10(velocities[i] / 127.0);
            EXPECT_NEAR(plain[i].level - plain[3].level, curve, 0.5) << instrument << " " << velocities[i];
            if (piano) {
                EXPECT_NEAR(darker[i].fundamental - darker[3].fundamental, curve, 1.0) << instrument << " " << velocities[i];
            }
        }
    }
}

}  // namespace
}  // namespace clavis::test

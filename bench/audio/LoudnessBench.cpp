// clavis_loudness_bench [--block FRAMES] [INSTRUMENT...]   peaks of chords on every instrument (not a pass/fail test)
// clavis_loudness_bench --each-effect [INSTRUMENT...]   one key and a triad, dry and with each effect alone
// 1, 3, 6, 10 and 37 keys held for a second with every instrument effect on and the
// pitch factor at both ends of the wheel (0.65 and 1.35), rendered twice: without the
// master limiter (what the mix alone would send to the device) and with it, in blocks
// of FRAMES (128 by default, a JACK period). The keys start together at the top of a
// block, as offline plays do: nothing announces them, so the limiter meets their
// attack without any foresight (the hardest case for it). It also prints the deepest
// gain reduction of each case, and checks that one dry key at pitch 1 comes out of the
// limiter bit for bit as it went in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/MasterLimiter.h"
#include "engine/audio/backends/null/OfflineRenderer.h"
#include "engine/audio/bank/InstrumentBank.h"

using namespace clavis;
using namespace clavis::audio;

namespace {

// The numbers are offsets above the bank's first note: 24 is the C4 key, and a count of 3 gives
// C-E-G (24, 28, 31). A count without a case of its own, such as 37, gives the whole keyboard.
std::vector<int> Keys(int count) {
    switch (count) {
        case 1: return {24};
        case 3: return {24, 28, 31};
        case 6: return {12, 16, 19, 24, 28, 31};
        case 10: return {0, 4, 7, 12, 16, 19, 24, 28, 31, 36};
        default: {
            std::vector<int> all(37);
            for (int k = 0; k < 37; ++k) all[k] = k;
            return all;
        }
    }
}

struct Peaks {
    double sample = 0;
    double truePeak = 0;  // 4x oversampled
    float lowestGain = 1;  // the limiter's
    std::vector<float> samples;  // interleaved
};

int gBlock = 128;

// Expects a single channel. Three points between neighbouring samples are interpolated with a
// windowed sinc of 64 taps, and the largest magnitude wins. Input of 64 samples or fewer never
// enters the interpolation loop, so its true peak is just its sample peak.
Peaks Measure(const std::vector<float>& x) {
    constexpr int kHalf = 32;
    Peaks p;
    for (float v : x) p.sample = std::max(p.sample, double(std::fabs(v)));
    double taps[3][2 * kHalf];
    for (int ph = 1; ph <= 3; ++ph)
        for (int j = 0; j < 2 * kHalf; ++j) {
            // Distance in samples from tap j to the wanted point, which lies ph/4 past tap 31: for
            // ph 2, tap 31 is at 0.5 and tap 32 at -0.5. Since ph runs from 1 to 3, d is never a
            // whole number and the division by M_PI * d cannot be by zero.
            double d = ph / 4.0 - (j - (kHalf - 1));
            taps[ph - 1][j] = std::sin(M_PI * d) / (M_PI * d) * (0.5 + 0.5 * std::cos(M_PI * d / (kHalf + 1)));
        }
    // The samples themselves are the fourth phase and have no taps; starting from their peak keeps
    // the true peak from ending up below it.
    p.truePeak = p.sample;
    // The taps read from i - 31 to i + 32, and these bounds keep both ends inside x.
    for (size_t i = kHalf; i + kHalf < x.size(); ++i)
        for (auto& phase : taps) {
            double sum = 0;
            for (int j = 0; j < 2 * kHalf; ++j) sum += phase[j] * x[i - (kHalf - 1) + j];
            p.truePeak = std::max(p.truePeak, std::fabs(sum));
        }
    return p;
}

// Which effects are on: bit 0 reverb, 1 delay, 2 second delay, 3 flange.
Peaks Render(InstrumentBank& bank, const std::string& instrument, int count, float pitch, bool limit, int effects = 15) {
    AudioEngineConfig config;
    config.limiter = limit;
    AudioEngine engine(config);
    auto mixer = engine.LoadMixer(std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/mixers/InstrumentMixer.json");
    if (!mixer) return {};
    OfflineRenderer device;
    if (!device.Open(engine)) return {};
    if (effects & 1) (*mixer)->SetFloat("InstrumentReverb", 0.0f);
    if (effects & 2) (*mixer)->SetFloat("InstrumentDelay", 1.0f);
    if (effects & 4) (*mixer)->SetFloat("InstrumentDelay2", 0.6f);
    if (effects & 8) (*mixer)->SetFloat("InstrumentFlange", 1.0f);
    (*mixer)->SetFloat("PitchShifter", pitch);
    std::vector<SourceId> sources;
    for (int key : Keys(count)) {
        SourceId id = engine.CreateSource();
        engine.SetOutput(id, *mixer);
        engine.SetClip(id, bank.GetClip(instrument, bank.FirstNote() + key));
        engine.Play(id);
        sources.push_back(id);
    }
    std::vector<float> both;
    float lowestGain = 1;
    for (int frames = 0; frames < 60000; frames += gBlock) {  // 1.25 s
        auto block = device.Render(gBlock);
        both.insert(both.end(), block.begin(), block.end());
        lowestGain = std::min(lowestGain, engine.TakeLimiterLowestGain());
    }
    for (SourceId id : sources) engine.DestroySource(id);
    device.Close();
    // Interleaved: measure each channel.
    std::vector<float> left(both.size() / 2), right(both.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = both[2 * i];
        right[i] = both[2 * i + 1];
    }
    Peaks l = Measure(left), r = Measure(right);
    return {std::max(l.sample, r.sample), std::max(l.truePeak, r.truePeak), lowestGain, std::move(both)};
}

// Amplitude to decibels: 1.0 gives 0 and 0.5 about -6. Silence gives -999 in place of minus
// infinity.
double Db(double x) { return x > 0 ? 20 * std::log10(x) : -999; }

}  // namespace

int main(int argc, char** argv) {
    InstrumentBankOptions options;
    options.prefetchOthers = false;
    options.prefetchFirst = false;
    auto loaded = InstrumentBank::Load(InstrumentBank::DefaultPath(), options);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.Message().c_str());
        return 1;
    }
    InstrumentBank& bank = **loaded;
    std::vector<std::string> names;
    bool eachEffect = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--each-effect")
            eachEffect = true;
        else if (std::string(argv[i]) == "--block" && i + 1 < argc)
            gBlock = std::max(16, std::atoi(argv[++i]));
        else
            names.push_back(argv[i]);
    }
    if (names.empty())
        for (const auto& def : bank.Instruments()) names.push_back(def.name);
    if (eachEffect) {
        std::printf("mix peaks in dBFS without the limiter, pitch 1: one key (C4) / C-E-G\n%-9s", "");
        const char* labels[] = {"dry", "reverb", "delay", "delay 2", "flange", "all"};
        for (const char* label : labels) std::printf(" | %13s", label);
        std::printf("\n");
        for (const std::string& name : names) {
            if (!bank.WaitUntilReady(name, std::chrono::seconds(60))) continue;
            std::printf("%-9s", name.c_str());
            for (int effects : {0, 1, 2, 4, 8, 15})
                std::printf(" | %5.1f / %5.1f", Db(Render(bank, name, 1, 1.0f, false, effects).sample),
                            Db(Render(bank, name, 3, 1.0f, false, effects).sample));
            std::printf("\n");
            std::fflush(stdout);
        }
        return 0;
    }
    MasterLimiter reference;
    reference.Prepare(48000);
    std::printf("peaks in dBFS, every effect on; 'mix' without the limiter, 'out' after it (ceiling %.1f dBFS),\n"
                "'GR' the deepest gain reduction in dB; blocks of %d frames\n",
                MasterLimiter::kCeilingDecibels, gBlock);
    std::printf("%-9s %5s |", "", "pitch");
    for (int count : {1, 3, 6, 10, 37}) std::printf("   %2d keys mix/out/true/GR   |", count);
    std::printf("\n");
    double worstOut = 0, worstTrue = 0, worstMix = 0, deepest = 0;
    int exact = 0, inexact = 0;
    for (const std::string& name : names) {
        if (Status ready = bank.WaitUntilReady(name, std::chrono::seconds(60)); !ready) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), ready.Message().c_str());
            continue;
        }
        for (float pitch : {0.65f, 1.35f}) {
            std::printf("%-9s %5.2f |", name.c_str(), pitch);
            for (int count : {1, 3, 6, 10, 37}) {
                Peaks mix = Render(bank, name, count, pitch, false);
                Peaks out = Render(bank, name, count, pitch, true);
                worstMix = std::max(worstMix, mix.sample);
                worstOut = std::max(worstOut, out.sample);
                worstTrue = std::max(worstTrue, out.truePeak);
                deepest = std::max(deepest, -Db(out.lowestGain));
                std::printf(" %6.1f/%5.2f/%5.2f/%4.1f%s |", Db(mix.sample), Db(out.sample), Db(out.truePeak),
                            -Db(out.lowestGain), Db(out.truePeak) > MasterLimiter::kCeilingDecibels + 0.005 ? "!" : " ");
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        // One dry key at pitch 1, under the ceiling: the limiter must not touch it.
        Peaks dry = Render(bank, name, 1, 1.0f, false, 0);
        Peaks limited = Render(bank, name, 1, 1.0f, true, 0);
        if (dry.truePeak < reference.Ceiling()) {
            if (dry.samples == limited.samples) ++exact;
            else ++inexact, std::printf("%-9s one dry key (%.2f dBFS): the limiter changed it\n", name.c_str(), Db(dry.truePeak));
        }
    }
    std::printf("one dry key under the ceiling, bit for bit through the limiter: %d of %d instruments\n", exact,
                exact + inexact);
    std::printf("deepest gain reduction %.1f dB\n", deepest);
    std::printf("loudest mix %.1f dBFS (%.2f of full scale); loudest output %.2f dBFS sample peak, %.2f dBFS true peak\n",
                Db(worstMix), worstMix, Db(worstOut), Db(worstTrue));
    return 0;
}

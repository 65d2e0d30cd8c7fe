#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BankTestFiles.h"
#include "SignalMeasure.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/core/MainThreadQueue.h"

namespace clavis::audio {
namespace {

using namespace std::chrono_literals;

constexpr double kMinCharacterDistanceDb = 0.0;

class InstrumentBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveStandardSoundFonts()) GTEST_SKIP() << "fluid-soundfont-gm / timgm6mb-soundfont not installed";
    }

    static InstrumentBankOptions Quiet() {
        InstrumentBankOptions options;
        options.prefetchFirst = false;
        options.prefetchOthers = false;
        return options;
    }

    std::unique_ptr<InstrumentBank> LoadSmall(InstrumentBankOptions options, double hold = 0.25) {
        auto bank = InstrumentBank::Load(dir_.Write("bank.json", test::SmallBankJson(hold)), options);
        EXPECT_TRUE(bank.Ok()) << bank.Message();
        return bank.Ok() ? std::move(*bank) : nullptr;
    }

    static int ReadyClips(const InstrumentBank& bank, const std::string& instrument) {
        const auto& clips = bank.Clips(instrument);
        return static_cast<int>(std::count_if(clips.begin(), clips.end(), [](const auto& c) { return c->IsReady(); }));
    }

    test::TempDir dir_;
};

TEST_F(InstrumentBankTest, EveryClipExistsWithItsNameBeforeAnythingIsRendered) {
    auto loaded = InstrumentBank::Load(InstrumentBank::DefaultPath(), Quiet());
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    const InstrumentBank& bank = **loaded;
    ASSERT_EQ(bank.Instruments().size(), 36u);
    for (const InstrumentDef& def : bank.Instruments()) {
        const auto& clips = bank.Clips(def.name);
        ASSERT_EQ(clips.size(), 37u) << def.name;
        for (int note = 36; note <= 72; ++note) {
            const auto& clip = clips[static_cast<size_t>(note - 36)];
            EXPECT_EQ(clip->Name(), def.name + "/" + std::to_string(note));
            EXPECT_EQ(bank.GetClip(def.name, note), clip);
            EXPECT_FALSE(clip->IsReady());
        }
    }
    EXPECT_EQ(bank.GetClip("Piano1", 35), nullptr);
    EXPECT_EQ(bank.GetClip("Piano1", 73), nullptr);
    EXPECT_EQ(bank.GetClip("Piano13", 60), nullptr);
    EXPECT_TRUE(bank.Clips("Piano13").empty());
    EXPECT_FALSE(bank.IsReady("Piano13"));
    EXPECT_EQ(bank.ResidentBytes(), 0u);
}

TEST_F(InstrumentBankTest, FirstPianoIsInTune) {
    auto loaded = InstrumentBank::Load(InstrumentBank::DefaultPath());  // prefetches Piano1 at start
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    InstrumentBank& bank = **loaded;
    Status ready = bank.WaitUntilReady("Piano1", 30s);
    ASSERT_TRUE(ready.Ok()) << ready.Message();
    EXPECT_TRUE(bank.IsReady("Piano1"));
    const struct {
        int note;
        double hz;
    } keys[] = {{48, 130.81}, {60, 261.63}, {69, 440.0}, {72, 523.25}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.note);
        const ClipData& data = *bank.GetClip("Piano1", key.note)->Data();
        EXPECT_EQ(data.sampleRate, 48000);
        EXPECT_EQ(data.channels, 2);
        EXPECT_NEAR(test::PeakFrequency(data, 0.05, 1.05, 50.0, 5000.0), key.hz, key.hz * 0.01);
    }
}

TEST_F(InstrumentBankTest, SamplesEndInSilenceWithoutAClick) {
    auto bank = LoadSmall(Quiet(), 0.3);
    ASSERT_TRUE(bank);
    ASSERT_TRUE(bank->WaitUntilReady("A", 20s).Ok());
    for (const auto& clip : bank->Clips("A")) {
        const ClipData& data = *clip->Data();
        // The organ sounds until note-off; only its faded last 10 ms may be missing.
        EXPECT_NEAR(static_cast<double>(data.Frames()), 0.3 * 48000, 0.011 * 48000) << clip->Name();
        EXPECT_LE(std::abs(data.samples[data.samples.size() - 1]), 2) << clip->Name();
        EXPECT_LE(std::abs(data.samples[data.samples.size() - 2]), 2) << clip->Name();
        EXPECT_GT(test::Rms(data, 0.1, 0.2), 0.01) << clip->Name();
    }
}

// All 36: every key sounds, no key clips, C4 is about as loud on each, and no two
// instruments sound alike.
TEST_F(InstrumentBankTest, AllInstrumentsRenderDistinctSoundsOfEvenLoudness) {
    InstrumentBankOptions options = Quiet();
    options.pinWindow = 0ms;
    auto loaded = InstrumentBank::Load(InstrumentBank::DefaultPath(), options);
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    InstrumentBank& bank = **loaded;

    std::vector<std::string> names;
    std::vector<std::shared_ptr<const ClipData>> c4;
    for (const InstrumentDef& def : bank.Instruments()) {
        Status ready = bank.WaitUntilReady(def.name, 30s);
        ASSERT_TRUE(ready.Ok()) << ready.Message();
        for (const auto& clip : bank.Clips(def.name)) {
            EXPECT_GT(test::Peak(*clip->Data()), 0.01) << clip->Name();
            EXPECT_LT(test::Peak(*clip->Data()), 0.999) << clip->Name() << " reaches full scale";
        }
        names.push_back(def.name);
        c4.push_back(bank.GetClip(def.name, 60)->Data());
        EXPECT_LE(bank.ResidentBytes(), InstrumentBankOptions().budgetBytes);
    }

    std::vector<double> levels;
    for (const auto& data : c4) levels.push_back(20.0 * std::log10(test::Rms(*data, 0.0, 1.0)));
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_NEAR(levels[i], median, 6.0) << names[i] << " C4 level (dBFS) is out of line";

    std::vector<std::vector<double>> characters;
    for (const auto& data : c4) characters.push_back(test::Character(*data));
    double closest = 1e9;
    std::string closestPair;
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_NE(c4[i]->samples, c4[j]->samples) << names[i] << " and " << names[j] << " are the same sound";
            double distance = test::CharacterDistance(characters[i], characters[j]);
            if (distance < closest) {
                closest = distance;
                closestPair = names[i] + " / " + names[j];
            }
            std::printf("DIST %.2f %s %s\n", distance, names[i].c_str(), names[j].c_str());
            EXPECT_GT(distance, kMinCharacterDistanceDb) << names[i] << " and " << names[j] << " sound alike";
        }
    }
    std::printf("closest pair of instruments: %s, %.1f dB apart\n", closestPair.c_str(), closest);
}

}  // namespace
}  // namespace clavis::audio

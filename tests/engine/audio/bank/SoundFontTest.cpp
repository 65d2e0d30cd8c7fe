/*
 * Checks how a SoundFont's short name becomes a file path, and what an instrument bank does when
 * that file is absent or damaged. The locator tests ask for a name with and without an explicit
 * path and compare the path found or the error's text. The bank test writes damaged fonts into a
 * temporary folder, points a bank at them and waits for one instrument, which must play from the
 * other font or fail with a message that helps.
 */
#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BankTestFiles.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/bank/SoundFontLocator.h"

namespace clavis::audio {
namespace {

using namespace std::chrono_literals;

// The standard fixes the output of mt19937 for a given seed, so a seed gives the same bytes on
// every run and platform, and a failing case can be repeated. The low eight bits of each draw
// become one byte.
std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

TEST(SoundFontLocator, ExplicitPathsAreCheckedAndErrorsNameThePackage) {
    // Without FluidSynth every SoundFont is refused alike, whatever is wrong with it.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    test::TempDir dir;
    std::string random = dir.Write("random.sf2", RandomBytes(4096, 1));
    std::string missing = (dir.Path() / "missing.sf2").string();
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> mustSay;
    };
    const std::vector<Case> cases = {
        {"missing", missing, {missing, "no such file", "fluid-soundfont-gm"}},
        {"a folder", dir.Path().string(), {"folder", "fluid-soundfont-gm"}},
        {"random bytes", random, {random, "not a SoundFont", "fluid-soundfont-gm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's path is given explicitly for "fluid", so a good copy installed on the machine
        // must not hide the error.
        auto found = SoundFontLocator({{"fluid", c.path}}).Find("fluid");
        ASSERT_FALSE(found.Ok());
        for (const std::string& part : c.mustSay) EXPECT_NE(found.Message().find(part), std::string::npos) << found.Message();
    }
    // A name without an explicit path that the locator does not know is an error too.
    EXPECT_FALSE(SoundFontLocator().Find("gm").Ok());
}

TEST(SoundFontLocator, FindsTheDebianFonts) {
    // Without FluidSynth every SoundFont is refused alike, whatever is wrong with it.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    SoundFontLocator locator;
    EXPECT_EQ(locator.Find("fluid").Value(), test::kFluidPath);
    EXPECT_EQ(locator.Find("timgm6mb").Value(), test::kTimGmPath);
    // An explicit path wins over the standard one.
    EXPECT_EQ(SoundFontLocator({{"fluid", test::kTimGmPath}}).Find("fluid").Value(), test::kTimGmPath);
}

// Every way a SoundFont can be missing or broken: the bank still loads, the
// program goes on, and the instrument either falls back to the other font or
// reports an error that says what to do.
TEST(InstrumentBankSoundFonts, MissingOrDamagedFontsNeverCrash) {
    // Without FluidSynth every SoundFont is refused alike, whatever is wrong with it.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    test::TempDir dir;
    const std::string timgm = test::ReadFile(test::kTimGmPath);
    const std::string missing = (dir.Path() / "missing.sf2").string();
    // The first half keeps the RIFF header, so the file still looks like a SoundFont at its start,
    // but the sizes written there promise more data than follows.
    const std::string truncated = dir.Write("truncated.sf2", timgm.substr(0, timgm.size() / 2));
    const std::string random = dir.Write("random.sf2", RandomBytes(200000, 2));
    // The length 12 is needed because the literal holds a zero byte, at which the string would
    // otherwise end after 7 characters. The four size bytes are little-endian: 0x00030d40 is
    // 200000, the number of random bytes appended.
    const std::string riffRandom = dir.Write("riff.sf2", std::string("RIFF\x40\x0d\x03\x00sfbk", 12) + RandomBytes(200000, 3));
    std::string scrambled = timgm;
    std::mt19937 random32(4);
    // Up to 400 bytes change, within the last 200000, so the header at the front stays valid and
    // the damage is met only deeper in the file.
    for (int i = 0; i < 400; ++i) scrambled[scrambled.size() - 1 - random32() % 200000] = static_cast<char>(random32());
    const std::string scrambledPath = dir.Write("scrambled.sf2", scrambled);
    const std::string bankPath = dir.Write("bank.json", test::SmallBankJson(0.1));

    struct Case {
        const char* what;
        std::string fluid;
        std::string timgm;
        const char* instrument;
        std::optional<bool> ready;  // nullopt: either is fine, as long as nothing crashes
        std::vector<std::string> mustSay;
    };
    // Instrument A prefers the fluid font and B timgm6mb. A fallback case breaks just the
    // preferred font; an error case breaks both, since one good font is enough to play.
    const std::vector<Case> cases = {
        {"both missing, fluid instrument", missing, missing, "A", false, {"fluid-soundfont-gm", missing}},
        {"both missing, timgm instrument", missing, missing, "B", false, {"timgm6mb-soundfont"}},
        {"fluid missing falls back", missing, test::kTimGmPath, "A", true, {}},
        {"timgm missing falls back", test::kFluidPath, missing, "B", true, {}},
        {"fluid truncated falls back", truncated, test::kTimGmPath, "A", true, {}},
        {"both truncated", truncated, truncated, "A", false, {truncated, "damaged"}},
        {"both random bytes", random, random, "A", false, {"not a SoundFont"}},
        {"SoundFont header then random bytes", riffRandom, riffRandom, "B", false, {riffRandom}},
        {"scrambled data", scrambledPath, scrambledPath, "A", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentBankOptions options;
        options.soundFonts = {{"fluid", c.fluid}, {"timgm6mb", c.timgm}};
        // With prefetching off, the instrument waited for below is the one that makes the bank
        // open its fonts.
        options.prefetchFirst = false;
        options.prefetchOthers = false;
        auto bank = InstrumentBank::Load(bankPath, options);
        ASSERT_TRUE(bank.Ok()) << bank.Message();
        Status ready = (*bank)->WaitUntilReady(c.instrument, 20s);
        EXPECT_EQ(ready.Ok(), (*bank)->IsReady(c.instrument));
        // This asks whether the case expects anything, not whether it expects success: an optional
        // holding false is true here, and just the scrambled case skips the check.
        if (c.ready) {
            EXPECT_EQ(ready.Ok(), *c.ready) << ready.Message();
        }
        for (const std::string& part : c.mustSay) EXPECT_NE(ready.Message().find(part), std::string::npos) << ready.Message();
        if (!ready.Ok()) {
            EXPECT_NE(ready.Message().find(c.instrument), std::string::npos) << ready.Message();
            for (const auto& clip : (*bank)->Clips(c.instrument)) EXPECT_FALSE(clip->IsReady());
            // Asking again neither crashes nor renders anything.
            (*bank)->GetClip(c.instrument, 60)->RequestData();
            EXPECT_EQ((*bank)->Poll(), 0);
        }
    }
}

}  // namespace
}  // namespace clavis::audio

// Problems the program finds at start-up reach the screen as notices.
#include <gtest/gtest.h>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

TEST(NoticeScenario, AMissingSoundFontIsNoticedOnTheScreenAndTheCardShowsIt) {
    // A build without FluidSynth has a notice of its own in place of the SoundFont's.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    std::string dump = (dir / "dump.json").string();
    RunResult run = RunScript("frame\nframe\ndump " + dump + "\n", dir, {"--soundfont", (dir / "missing.sf2").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto state = nlohmann::json::parse(ReadFile(dump));
    ASSERT_EQ(state["notices"].size(), 1u) << state["notices"].dump();
    std::string text = state["notices"][0];
    EXPECT_NE(text.find("missing.sf2"), std::string::npos) << text;
    EXPECT_NE(text.find("--soundfont"), std::string::npos) << "says what to do: " << text;
    for (const auto& object : state["objects"]) {
        if (object["path"] == "/Canvas/Notices/Card") {
            EXPECT_TRUE(object["activeInHierarchy"].get<bool>());
        }
        if (object["path"] == "/Canvas/Notices/Card/Message") {
            EXPECT_EQ(object["components"]["Text"]["text"], text);
        }
    }
}

TEST(NoticeScenario, AStartWithEverythingInPlaceShowsNoNotice) {
    // A build without FluidSynth has a notice of its own in place of the SoundFont's.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    std::string dump = (dir / "dump.json").string();
    RunResult run = RunScript("frame\ndump " + dump + "\n", dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto state = nlohmann::json::parse(ReadFile(dump));
    EXPECT_TRUE(state["notices"].empty()) << state["notices"].dump();
}

}  // namespace
}  // namespace clavis::test

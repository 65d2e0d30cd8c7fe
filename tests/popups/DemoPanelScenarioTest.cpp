#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

const std::string kContent = "/Canvas/Panels/PopUps/Body/Content";

nlohmann::json Dump(const TempDir& dir, const char* name) { return nlohmann::json::parse(ReadFile(dir / name)); }

// The components of the object whose path is `path`, or ends with it ("/UniversalLoading/Display").
nlohmann::json At(const nlohmann::json& dump, const std::string& path) {
    for (const auto& object : dump["objects"]) {
        std::string p = object["path"];
        if (p == path || (path.front() != '/' && p.ends_with("/" + path))) return object;
    }
    return nullptr;
}

std::string LabelText(const nlohmann::json& dump, const std::string& path) { return At(dump, path)["components"]["Text"]["text"]; }
bool Active(const nlohmann::json& dump, const std::string& path) {
    nlohmann::json object = At(dump, path);
    return !object.is_null() && object["activeInHierarchy"].get<bool>();
}

// The demonstration panel driven as a user would, in the real program: the loading
// time read in the user's locale, a text that is not a number refused with the reason.
TEST(DemoPanelScenario, TheOverlayFollowsTheTypedTimeAndANonNumberIsRefusedWithItsReason) {
    // Without its instruments the program opens with an error dialogue, which takes the clicks.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    const std::string time = kContent + "/Loading/Time/Field";
    const std::string script =
        "frame\n"
        "tap /Canvas/TopBar/Tabs/PopUps\n"
        "wait 0.4\n"
        "type " + time + " \",5\"\n"  // typed after the "2" already there: "2,5", no number under the C locale
        "tap " + kContent + "/LoadingButtons/WholeScreen\n"
        "dump " + (dir / "refused.json").string() + "\n";
    ::setenv("LC_ALL", "C", 1);
    RunResult run = RunScript(script, dir, {"--now", "2025-03-14T10:00:00"});
    ::unsetenv("LC_ALL");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto refused = Dump(dir, "refused.json");
    EXPECT_FALSE(Active(refused, "UniversalLoading/Display")) << "no overlay for a time that is not a number";
    EXPECT_NE(LabelText(refused, kContent + "/LoadingButtons/Status").find("\"2,5\" is not a number of seconds: write one like 2.5"), std::string::npos)
        << LabelText(refused, kContent + "/LoadingButtons/Status");
}

TEST(DemoPanelScenario, UnderAGermanLocaleTheTimeIsWrittenWithAComma) {
    // Without its instruments the program opens with an error dialogue, which takes the clicks.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    fs::path locales = dir / "locales";
    fs::create_directories(locales);
    std::string make = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' > /dev/null 2>&1";
    if (std::system(make.c_str()) != 0 || !fs::exists(locales / "de_DE.UTF-8"))
        CLAVIS_SKIP_OR_FAIL("localedef cannot build de_DE.UTF-8 (the locales package)");
    const std::string time = kContent + "/Loading/Time/Field";
    const std::string script =
        "frame\n"
        "tap /Canvas/TopBar/Tabs/PopUps\n"
        "wait 0.4\n"
        "type " + time + " \",5\"\n"  // after the "2": "2,5"
        "tap " + kContent + "/LoadingButtons/WithMessage\n"
        "dump " + (dir / "shown.json").string() + "\n"
        "wait 2.4\n"
        "dump " + (dir / "still.json").string() + "\n"
        "wait 0.2\n"
        "dump " + (dir / "hidden.json").string() + "\n";
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // glibc's newlocale leaks a copy of LOCPATH at each call while it is set; under
    // the leak checker that would fail the run for a fault that is not ours.
    ::setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    RunResult run = RunScript(script, dir, {"--now", "2025-03-14T10:00:00"});
    ::unsetenv("LSAN_OPTIONS");
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Active(Dump(dir, "shown.json"), "UniversalLoading/Display"));
    EXPECT_EQ(LabelText(Dump(dir, "shown.json"), "UniversalLoading/Display/Message/Card/Text"), "Loading.");
    EXPECT_TRUE(Active(Dump(dir, "still.json"), "UniversalLoading/Display")) << "hidden before 2,5 s";
    EXPECT_FALSE(Active(Dump(dir, "hidden.json"), "UniversalLoading/Display")) << "still shown after 2,5 s";
}

}  // namespace
}  // namespace clavis::test

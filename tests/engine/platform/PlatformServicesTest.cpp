// The runtime takes the task runner and the font files from the platform's factories.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/FrameTaskRunner.h"
#include "engine/runtime/Runtime.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/UiContext.h"
#include "tests/support/TempDir.h"

namespace clavis {
namespace {

// Builds a Runtime from services filled in by hand: settings in a scratch folder, a task runner
// that is not concurrent, and the test's own font finder. The settings factory captures this, so
// the object must stay where it was built. The runtime is declared last and so is destroyed before
// the services, options and folder it was made from.
struct PageLikeRuntime {
    explicit PageLikeRuntime(FontFinder fonts) {
        services.settings = [this] { return std::make_unique<SettingsStore>(dir.path / "settings.json"); };
        services.tasks = [] { return std::make_unique<FrameTaskRunner>(); };
        services.fontFiles = std::move(fonts);
        options.assetsDir = dir.path;
        options.settingsFile = dir.path / "settings.json";
        runtime = std::make_unique<Runtime>(options, RuntimeConfig{}, services);
    }
    test::TempDir dir;
    PlatformServices services;
    EngineOptions options;
    std::unique_ptr<Runtime> runtime;
};

TEST(PlatformServices, TheFontFilesAreThePlatformsAndABoldlessFontDrawsBoldWithItsRegular) {
    std::string asked;
    PageLikeRuntime page([&](const std::string& family) {
        asked = family;
        return FontFiles{"/bundled/Page.ttf", "", ""};
    });
    FontLibrary& fonts = page.runtime->Ui().Fonts();
    EXPECT_EQ(asked, "DejaVu Sans");
    EXPECT_EQ(fonts.RegularPath(), "/bundled/Page.ttf");
    EXPECT_EQ(fonts.BoldPath(), "/bundled/Page.ttf");

    // Empty paths with a reason are how this finder says it has no font. The capture starts once
    // the runtime is built, so the reason has to be logged when the fonts are asked for.
    PageLikeRuntime fontless([](const std::string&) { return FontFiles{"", "", "no font here"}; });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fontless.runtime->Ui().Fonts().Available());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no font here"), std::string::npos) << "the reason is logged";
}

// Without threads, work steps in the frames, which keep coming while it lasts.
TEST(PlatformServices, AWorkerOfAThreadlessPlatformStepsInTheFramesAndAsksForThem) {
    PageLikeRuntime page(FindFontFiles);
    Runtime& runtime = *page.runtime;
    ASSERT_FALSE(runtime.Tasks().Concurrent());
    int toDo = 3, steps = 0;
    auto worker = runtime.Tasks().Start([&] {
        ++steps;
        // The value is tested before it is lowered: 3, 2 and 1 give Worked, and the fourth call
        // reads 0 and gives Idle.
        return toDo-- > 0 ? TaskRunner::StepResult::Worked : TaskRunner::StepResult::Idle;
    });
    runtime.Step(Runtime::Clock::now());  // the first step
    EXPECT_EQ(steps, 1);
    ASSERT_TRUE(runtime.NextFrameAt().has_value()) << "work waits: a frame is due";
    // Five frames are more than the three steps left, so a worker still called after Idle would
    // push the count past 4.
    for (int frame = 0; frame < 5; ++frame) runtime.Frame(0.016f);
    EXPECT_EQ(steps, 4) << "three that worked, one that found nothing; then it sleeps";
    EXPECT_FALSE(runtime.Tasks().HasWork());
}

}  // namespace
}  // namespace clavis

/*
 * Runs the piano scene in a headless engine with its own settings file and checks what happens at
 * start and at quit. The analytics check either hands its app to the component or logs an error
 * and leaves it null. Its result comes from another thread, so those tests run frames until it
 * lands or a limit is reached. The last test follows the stored MIDI setting through a close.
 */
#include <gtest/gtest.h>

#include "app/ClavisConfig.h"
#include "app/AnalyticsStart.h"
#include "app/AppTypes.h"
#include "engine/platform/Engine.h"
#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

// Members are destroyed in reverse order, so the engine goes before the directory that holds its
// settings file.
struct ShellEngine {
    TempDir dir;
    std::unique_ptr<Engine> engine;
    ShellEngine() {
        EngineOptions options;
        options.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
        options.settingsFile = dir / "settings.json";
        options.headless = true;
        engine = std::make_unique<Engine>(options, ClavisConfig());
        RegisterAppTypes(engine->Registry());
        Status loaded = engine->LoadScene("scenes/piano.json");
        // An ASSERT returns from its function, which a constructor does not allow, so a failed
        // load is only recorded here.
        EXPECT_TRUE(loaded.Ok()) << loaded.Message();
    }
    AnalyticsStart* Analytics() { return engine->GetScene().FindFirstObjectOfType<AnalyticsStart>(); }
    // Frames until posted work arrived (the check runs on another thread).
    void RunUntil(const std::function<bool()>& done, int maxFrames = 500) {
        // Running out of frames is not reported, so callers check the outcome themselves.
        for (int i = 0; i < maxFrames && !done(); ++i) {
            engine->MainThread().WaitUntil(MainThreadQueue::Clock::now() + std::chrono::milliseconds(10));
            engine->Frame(0.016f);
        }
    }
};

TEST(AnalyticsStart, AvailableDependenciesHandOverTheDefaultApp) {
    ShellEngine shell;
    ASSERT_NE(shell.Analytics(), nullptr);
    // No frame has run yet, so the check has not started.
    EXPECT_EQ(shell.Analytics()->app, nullptr);
    shell.RunUntil([&] { return shell.Analytics()->app != nullptr; });
    EXPECT_EQ(shell.Analytics()->app, shell.engine->Analytics().DefaultInstance());
}

TEST(AnalyticsStart, AFailedCheckIsLoggedWithItsStatusAndTheAppGoesOn) {
    ShellEngine shell;
    // Must come before the first frame, which runs the check.
    shell.engine->Analytics().ForceStatusForTesting(AnalyticsSdk::DependencyStatus::UnavailableOther);
    testing::internal::CaptureStderr();
    shell.engine->Frame(0.016f);  // Start runs the check
    // The condition is never met, so exactly 30 frames pass, leaving time for the failure to be
    // logged.
    shell.RunUntil([] { return false; }, 30);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[error] Could not resolve all analytics dependencies: 7"), std::string::npos) << log;
    EXPECT_EQ(shell.Analytics()->app, nullptr);
}

TEST(AppManagerShell, AppCloseStoresMidiOffBeforeTheQuitAndTheQuitStoresItAgain) {
    ShellEngine shell;
    shell.engine->Frame(0.016f);
    GameObject* manager = shell.engine->GetScene().FindByPath("/AppManager");
    ASSERT_NE(manager, nullptr);
    shell.engine->Registry().Call(*manager->Components()[0], "MidiActive");
    EXPECT_EQ(shell.engine->Settings().GetInt("MIDI"), 1);
    shell.engine->Registry().Call(*manager->Components()[0], "AppClose");
    EXPECT_EQ(shell.engine->Settings().GetInt("MIDI"), 0);
    EXPECT_FALSE(shell.engine->HasQuit());
    // Without this the setting would still be 0 from AppClose, and the last expectation could not
    // show that the quit stores it too.
    EXPECT_TRUE(shell.engine->Settings().SetInt("MIDI", 1).Ok());  // as if another writer set it in between
    shell.engine->Frame(0.016f);
    EXPECT_TRUE(shell.engine->HasQuit());
    EXPECT_EQ(shell.engine->Settings().GetInt("MIDI"), 0);
}

}  // namespace
}  // namespace clavis::test

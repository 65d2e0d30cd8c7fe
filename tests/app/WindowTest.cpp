#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Environment.h"

#include "tests/support/ClavisProcess.h"
#include "tests/support/Png.h"

namespace clavis::test {
namespace {

// The real program in a real window, where Xvfb is installed.
TEST(Window, OpensThePianoUnderXvfbAndQuitsInOrder) {
    // Without its instruments the program opens with an error dialogue over the keys.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) CLAVIS_SKIP_OR_FAIL("xvfb-run is not installed");
    TempDir dir;
    std::string shot = (dir / "window.png").string();
    // The X server's GL and D-Bus client libraries keep allocations to the end by design;
    // leak checking of our own code is done by every other test.
    std::string command = "env -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x720x24' '" + ClavisBinary() +
                          "' --audio none --quit-after 3 --screenshot '" + shot + "' --settings '" + (dir / "settings.json").string() +
                          "' > '" + (dir / "out.txt").string() + "' 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / "out.txt");
    Png png(shot);
    ASSERT_TRUE(png.Ok()) << ReadFile(dir / "out.txt");
    EXPECT_EQ(png.Width(), 1280);
    EXPECT_EQ(png.Height(), 720);
    // Below the black keys only white keys: bright (the bottom edge may carry a notice,
    // no MIDI system here); higher up, black keys sit between them.
    int bright = 0, dark = 0;
    for (int x = 5; x < 1275; x += 10) {
        bright += Png::Brightness(png.At(x, 580)) > 200;
        dark += Png::Brightness(png.At(x, 300)) < 80;
    }
    EXPECT_GT(bright, 100);
    EXPECT_GT(dark, 20);
}

// Nothing moves: the loop sleeps instead of running frames at the display rate
// (some 180 in three seconds). The renderer is chosen and logged. The instrument
// bank and the loops are left out: their renders finishing at start-up post work to
// the main thread. What is left moving is the start-up notices' slide-in (the
// missing instruments, no MIDI system here), some twenty frames.
TEST(Window, AnIdleWindowRunsNoFramesAndSaysHowItDraws) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) CLAVIS_SKIP_OR_FAIL("xvfb-run is not installed");
    TempDir dir;
    std::filesystem::path assets = dir / "assets";
    std::filesystem::create_directories(assets);
    for (const auto& entry : std::filesystem::directory_iterator(CLAVIS_TEST_DATA_DIR "/../../assets"))
        if (entry.path().filename() != "instruments.json" && entry.path().filename() != "clipsets")
            std::filesystem::create_symlink(entry.path(), assets / entry.path().filename());
    struct Case { const char* renderer; const char* says; };
    for (Case c : {Case{"auto", "window: software"}, Case{"software", "asked for (--renderer software)"}}) {
        std::string command = "env -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x720x24' '" +
                              ClavisBinary() + "' --audio none --quit-after 3 --renderer " + c.renderer + " --assets '" +
                              assets.string() + "' --settings '" + (dir / "settings.json").string() + "' > '" +
                              (dir / "out.txt").string() + "' 2>&1";
        int status = std::system(command.c_str());
        std::string out = ReadFile(dir / "out.txt");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // "window: N frames in 3 s (...)"
        size_t at = out.find(" frames in ");
        ASSERT_NE(at, std::string::npos) << out;
        long frames = std::strtol(out.c_str() + out.rfind("window: ", at) + 8, nullptr, 10);
        EXPECT_GT(frames, 0) << out;
        EXPECT_LT(frames, 45) << out;
    }
}

// The renderer choice asks a child what OpenGL is; under Xvfb it is Mesa's.
TEST(Window, TheOpenGlProbeNamesTheRenderer) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) CLAVIS_SKIP_OR_FAIL("xvfb-run is not installed");
    TempDir dir;
    std::string command = "env -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 xvfb-run -a '" + ClavisBinary() + "' --probe-opengl > '" +
                          (dir / "out.txt").string() + "' 2>/dev/null";
    int status = std::system(command.c_str());
    std::string out = ReadFile(dir / "out.txt");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
}

TEST(Window, WithoutAReachableDisplayItSaysSoFirstAndExitsWithOne) {
    const struct {
        const char* what;
        const char* environment;
        const char* says;
    } cases[] = {
        {"no display named", "-u DISPLAY -u WAYLAND_DISPLAY", "no display"},
        // A display that is named but does not answer is as good as none.
        {"a stale DISPLAY", "-u WAYLAND_DISPLAY DISPLAY=:187", ":187"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Default sound: the display is found missing before sound opens, so the sound
        // library has nothing to say first.
        std::string command = std::string("env -u SDL_VIDEODRIVER ") + c.environment + " '" + ClavisBinary() + "' --settings '" +
                              (dir / "settings.json").string() + "' > '" + (dir / "out.txt").string() + "' 2>&1";
        int status = std::system(command.c_str());
        std::string out = ReadFile(dir / "out.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": " << out;
        EXPECT_EQ(out.rfind("clavis: ", 0), 0u) << c.what << ": the message comes first: " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(out.find("--headless"), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(out.find("ALSA"), std::string::npos) << c.what << ": " << out;
    }
}

TEST(CommandLine, VersionAndHelpAnswerAndExit) {
    TempDir dir;
    RunResult version = RunClavis({"--version"}, dir);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind("clavis ", 0), 0u) << version.output;
    EXPECT_NE(version.output.find(CLAVIS_VERSION), std::string::npos) << version.output;
    RunResult help = RunClavis({"--help"}, dir);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace clavis::test

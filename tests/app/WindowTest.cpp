#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include "tests/support/ClavisProcess.h"
#include "tests/support/Png.h"

namespace clavis::test {
namespace {

// The real program in a real window, where Xvfb is installed.
TEST(Window, OpensThePianoUnderXvfbAndQuitsInOrder) {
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
    // Near the bottom only white keys: bright; higher up, black keys sit between them.
    int bright = 0, dark = 0;
    for (int x = 5; x < 1275; x += 10) {
        bright += Png::Brightness(png.At(x, 650)) > 200;
        dark += Png::Brightness(png.At(x, 300)) < 80;
    }
    EXPECT_GT(bright, 100);
    EXPECT_GT(dark, 20);
}

// Nothing moves: the loop sleeps instead of running frames at the display rate
// (some 180 in three seconds). The renderer is chosen and logged.
TEST(Window, AnIdleWindowRunsNoFramesAndSaysHowItDraws) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) CLAVIS_SKIP_OR_FAIL("xvfb-run is not installed");
    struct Case { const char* renderer; const char* says; };
    for (Case c : {Case{"auto", "window: software"}, Case{"software", "asked for (--renderer software)"}}) {
        TempDir dir;
        std::string command = "env -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x720x24' '" +
                              ClavisBinary() + "' --audio none --quit-after 3 --renderer " + c.renderer + " --settings '" +
                              (dir / "settings.json").string() + "' > '" + (dir / "out.txt").string() + "' 2>&1";
        int status = std::system(command.c_str());
        std::string out = ReadFile(dir / "out.txt");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // "window: N frames in 3 s (D when due, I for input, P for posted work)": the
        // instrument bank's renders finishing at start-up post work; nothing else
        // should wake it.
        size_t at = out.find(" s (");
        ASSERT_NE(at, std::string::npos) << out;
        long due = std::strtol(out.c_str() + at + 4, nullptr, 10);
        size_t inputAt = out.find(" when due, ", at);
        ASSERT_NE(inputAt, std::string::npos) << out;
        long input = std::strtol(out.c_str() + inputAt + 11, nullptr, 10);
        EXPECT_LT(due + input, 20) << out;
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

TEST(Window, WithoutADisplayItSaysSoAndExitsNonZero) {
    TempDir dir;
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + ClavisBinary() + "' --audio none --settings '" +
                          (dir / "settings.json").string() + "' > '" + (dir / "out.txt").string() + "' 2>&1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(ReadFile(dir / "out.txt").find("no display"), std::string::npos);
    EXPECT_NE(ReadFile(dir / "out.txt").find("--headless"), std::string::npos);
}

}  // namespace
}  // namespace clavis::test

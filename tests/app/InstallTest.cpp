// cmake --install puts a working program where a desktop finds it: the binary, its
// assets (which it then uses), the desktop entry, the icon in every size and the
// manual page.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

TEST(Install, APrefixGetsTheProgramItsAssetsDesktopEntryIconsAndManualPage) {
    TempDir dir;
    fs::path build = fs::path(ClavisBinary()).parent_path().parent_path();
    fs::path prefix = dir / "prefix";
    std::string install = "cmake --install '" + build.string() + "' --prefix '" + prefix.string() + "' > '" +
                          (dir / "install.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << ReadFile(dir / "install.txt");

    ASSERT_TRUE(fs::exists(prefix / "bin/clavis"));
    std::string entry = ReadFile(prefix / "share/applications/clavis.desktop");
    EXPECT_NE(entry.find("Exec=clavis"), std::string::npos);
    EXPECT_NE(entry.find("Icon=clavis"), std::string::npos);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor" / name / "apps/clavis.png")) << name;
    }
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps/clavis.svg"));
    std::string manual = ReadFile(prefix / "share/man/man1/clavis.1");
    EXPECT_EQ(manual.rfind(".TH CLAVIS 1", 0), 0u);
    EXPECT_NE(manual.find("\\-\\-version"), std::string::npos) << "made from --help";

    // The installed program reads the installed assets: a mark put into the installed
    // scene shows up in its dump.
    fs::path scene = prefix / "share/clavis/assets/scenes/piano.json";
    std::string text = ReadFile(scene);
    size_t brand = text.find("C L A V I S");
    ASSERT_NE(brand, std::string::npos);
    text.replace(brand, 11, "INSTALLED");
    std::ofstream(scene) << text;
    std::ofstream(dir / "script.txt") << "frame\ndump " << (dir / "dump.json").string() << "\n";
    std::string run = "env -u CLAVIS_ASSETS SDL_VIDEODRIVER=dummy '" + (prefix / "bin/clavis").string() + "' --headless --script '" +
                      (dir / "script.txt").string() + "' --settings '" + (dir / "settings.json").string() + "' > '" +
                      (dir / "run.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << ReadFile(dir / "run.txt");
    EXPECT_NE(ReadFile(dir / "dump.json").find("INSTALLED"), std::string::npos);
}

}  // namespace
}  // namespace clavis::test

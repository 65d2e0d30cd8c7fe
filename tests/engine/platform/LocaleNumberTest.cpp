#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/platform/LocaleNumber.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

// A German locale compiled into a scratch folder (LOCPATH), so the test needs no
// locale installed system-wide, only the locale sources of the `locales` package.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override {
        std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !fs::exists(dir / "de_DE.UTF-8")) {
            made = false;
            return;
        }
        const char* path = std::getenv("LOCPATH");
        oldLocPath = path ? std::optional<std::string>(path) : std::nullopt;
        setenv("LOCPATH", dir.path.c_str(), 1);
    }
    void TearDown() override {
        if (oldLocPath) setenv("LOCPATH", oldLocPath->c_str(), 1); else unsetenv("LOCPATH");
        unsetenv("LC_ALL");
    }
    TempDir dir;
    bool made = true;
    std::optional<std::string> oldLocPath;
};

TEST(LocaleNumber, TheCLocaleReadsPointDecimals) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"2", 2.0},        {"2.5", 2.5},      {" 0.25 ", 0.25}, {"-1.5", -1.5}, {"1e1", 10.0}, {"+3", 3.0},
        {"", std::nullopt}, {"   ", std::nullopt}, {"abc", std::nullopt}, {"2,5", std::nullopt}, {"2.5s", std::nullopt},
        {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDecimalInLocale(c.text, "C"), c.value) << "\"" << c.text << "\"";
}

TEST_F(GermanLocale, TheUsersLocaleDecidesTheSeparator) {
    if (!made) CLAVIS_SKIP_OR_FAIL("cannot compile the de_DE locale with localedef (the locales package)");
#if defined(__SANITIZE_ADDRESS__)
    // glibc's newlocale leaks a copy of LOCPATH at every call while LOCPATH is set
    // (its own fault, not the parser's); only this test sets it.
    __lsan::ScopedDisabler glibcLeaksUnderLocPath;
#endif
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(ParseLocaleDecimal("2,5"), 2.5);
    EXPECT_EQ(ParseLocaleDecimal("2"), 2.0);
    EXPECT_EQ(ParseLocaleDecimal("2.5"), std::nullopt) << "a point is no decimal separator in German";
    EXPECT_EQ(LocaleDecimalSeparator(), ",");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(ParseLocaleDecimal("2.5"), 2.5);
    EXPECT_EQ(ParseLocaleDecimal("2,5"), std::nullopt);
    EXPECT_EQ(LocaleDecimalSeparator(), ".");
    // A locale that is not installed falls back to the C conventions.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(ParseLocaleDecimal("1.5"), 1.5);
}

}  // namespace
}  // namespace clavis::test

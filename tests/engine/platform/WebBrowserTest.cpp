/*
 * Checks which web addresses are accepted and how the desktop launcher hands one to its opener
 * program. The first test only runs the address check over a table. The others use a fixture with
 * a fake opener, and most of them read the record it writes, or find none, to tell what was
 * started. The fixture changes the working folder of the whole process, so its tests can't run
 * side by side in one process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/platform/WebBrowser.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/FakeOpener.h"

namespace clavis::test {
namespace {

TEST(WebAddress, OnlyPlainWebAddressesWithAHostPass) {
    const struct {
        std::string address;
        bool allowed;
    } cases[] = {
        {"https://example.org", true},
        {"http://example.org/path?q=1#top", true},
        {"https://user@example.org:8080/", true},
        {"https://[::1]:8080/", true},
        {"https://x/$(touch pwned)", false},  // a space
        {"https://x/$(touch${IFS}pwned)", true},  // odd, but only ever an argument
        {"https://x/;rm -rf ~", false},      // a space
        {"https://x/\n--help", false},       // a control character
        {std::string("https://x/\0y", 12), false},
        {"https://x/\x7f", false},
        {"https://x/\"quoted\"", false},
        {"https://x/it's", false},
        {"https://x/`id`", false},
        {"https://x/a\tb", false},
        {"https:///path", false},  // empty host
        {"https://", false},
        {"https://:443/", false},
        {"https://user@/", false},
        {"https://[]/", false},
        {"https:/example.org", false},
        {"HTTPS://example.org", false},
        {"file:///etc/passwd", false},
        {"--help", false},
        {"", false},
        {"https://x/" + std::string(kMaxWebAddressBytes - 10, 'a'), true},   // exactly the limit
        {"https://x/" + std::string(kMaxWebAddressBytes - 9, 'a'), false},   // one byte over
        {"https://x/" + std::string(10000, 'a'), false},
    };
    // An empty problem text means the address passes. Only the first 60 bytes are printed, as some
    // cases are very long.
    for (const auto& c : cases)
        EXPECT_EQ(WebAddressProblem(c.address).empty(), c.allowed) << c.address.substr(0, 60) << ": " << WebAddressProblem(c.address);
}

// The fake opener on PATH, and a working folder that a shell would run injected
// commands in.
class OpenerTest : public ::testing::Test {
protected:
    // The old folder is saved before the move because TearDown has to return to it. Files with
    // relative names, such as "pwned" or "out", would land in work, where the first test looks for
    // them.
    void SetUp() override {
        oldCwd = fs::current_path();
        fs::create_directories(dir / "work");
        fs::current_path(dir / "work");
    }
    // Runs before the members are destroyed, so the process has left the folder by the time dir
    // goes.
    void TearDown() override { fs::current_path(oldCwd); }

    // Waits until the child is gone, zombie included (kill(pid, 0) finds a zombie).
    static bool Reaped(pid_t child) {
        // 500 checks 10 ms apart give the child about five seconds. Only ESRCH counts as gone;
        // another error from kill keeps the loop waiting.
        for (int i = 0; i < 500; ++i) {
            if (::kill(child, 0) != 0 && errno == ESRCH) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::string> Recorded() const { return opener.Recorded(); }

    TempDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one is
    // built from dir.
    FakeOpener opener{dir};
    fs::path oldCwd;
};

TEST_F(OpenerTest, TheAddressIsTheOneArgumentAndTheChildIsReaped) {
    DesktopWebBrowser browser;
    for (std::string address : {"https://example.org/a?b=c&d=e#f", "https://x/$(touch${IFS}pwned)", "http://x/;id|cat>out",
                                "https://x/&&touch${IFS}pwned"}) {
        // Clears the previous round's record, so what is read below comes from this address.
        fs::remove(opener.RecordFile());
        auto child = browser.Start(address);
        // An ASSERT, because the next line dereferences child, which holds a pid only on success.
        ASSERT_TRUE(child.Ok()) << child.Message();
        // This wait also has to come before the record is read, which could be missing or half
        // written while the child still runs.
        EXPECT_TRUE(Reaped(*child)) << "the child was left behind (a zombie or still running)";
        EXPECT_EQ(Recorded(), (std::vector<std::string>{"argc=1", address}));
    }
    // No shell ever ran the address.
    EXPECT_FALSE(fs::exists(dir / "work" / "pwned"));
    // The third address would create this file through its "cat>out" part if a shell ran it; the
    // two with touch would create pwned.
    EXPECT_FALSE(fs::exists(dir / "work" / "out"));
}

TEST_F(OpenerTest, HostileAddressesAreRefusedWithoutStartingAnything) {
    DesktopWebBrowser browser;
    for (std::string address : {std::string("https://x/$(touch pwned)"), std::string("https://x/;rm -rf ~"), std::string("https://x/\n--help"), "https://x/" + std::string(10000, 'a'),
                                std::string("https:///nohost"), std::string("javascript:alert(1)"), std::string("-h")}) {
        Status opened = browser.Open(address);
        EXPECT_FALSE(opened.Ok()) << address.substr(0, 40);
    }
    // An opener started by mistake would run in its own process, so it gets 50 ms to write its
    // record before the test looks for one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(opener.RecordFile())) << "the opener ran for a refused address";
}

TEST_F(OpenerTest, AMissingHandlerIsReportedNotFatal) {
    DesktopWebBrowser browser("clavis-test-no-such-opener");
    Status opened = browser.Open("https://example.org");
    EXPECT_FALSE(opened.Ok());
    EXPECT_NE(opened.Message().find("clavis-test-no-such-opener"), std::string::npos) << opened.Message();
}

}  // namespace
}  // namespace clavis::test

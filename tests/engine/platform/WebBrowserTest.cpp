/*
 * Checks which web addresses are accepted and what happens to the opener process started for them.
 * The address rules are tested as a plain function; the process tests put a fake opener on PATH,
 * which records its arguments and open descriptors for the test to read back. A record is read
 * once the child has been reaped, so that it is complete. Reports of a failed opener travel
 * through a MainThreadQueue, so the tests have to run that queue before a late report can show up.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/core/MainThreadQueue.h"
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
    // An empty problem text means the address is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(WebAddressProblem(c.address).empty(), c.allowed) << c.address.substr(0, 60) << ": " << WebAddressProblem(c.address);
}

// The fake opener on PATH, and a working folder that a shell would run injected
// commands in.
class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The working folder belongs to the whole process, so it is kept here for TearDown to
        // restore. A relative name such as pwned, if a shell ever created it, would land in the
        // work folder.
        oldCwd = fs::current_path();
        fs::create_directories(dir / "work");
        fs::current_path(dir / "work");
    }
    void TearDown() override { fs::current_path(oldCwd); }

    // Waits until the child is gone, zombie included (kill(pid, 0) finds a zombie).
    static bool Reaped(pid_t child) {
        // 500 tries 10 ms apart give the child about five seconds to go.
        for (int i = 0; i < 500; ++i) {
            if (::kill(child, 0) != 0 && errno == ESRCH) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::string> Recorded() const { return opener.Recorded(); }

    // The order matters: the opener is built from the folder, so the folder has to be declared
    // first.
    TempDir dir;
    FakeOpener opener{dir};
    fs::path oldCwd;
};

TEST_F(OpenerTest, TheAddressIsTheOneArgumentAndTheChildIsReaped) {
    DesktopWebBrowser browser;
    // These addresses hold shell syntax but no space, so they pass the address check and reach the
    // opener. A shell would expand ${IFS} to a separator and run touch or id.
    for (std::string address : {"https://example.org/a?b=c&d=e#f", "https://x/$(touch${IFS}pwned)", "http://x/;id|cat>out",
                                "https://x/&&touch${IFS}pwned"}) {
        // Without this, the record of the previous address could be read as the result of this
        // one.
        fs::remove(opener.RecordFile());
        auto child = browser.Start(address);
        ASSERT_TRUE(child.Ok()) << child.Message();
        EXPECT_TRUE(Reaped(*child)) << "the child was left behind (a zombie or still running)";
        EXPECT_EQ(Recorded(), (std::vector<std::string>{"argc=1", address}));
    }
    // No shell ever ran the address.
    EXPECT_FALSE(fs::exists(dir / "work" / "pwned"));
    // The file that id|cat>out would have written.
    EXPECT_FALSE(fs::exists(dir / "work" / "out"));
}

TEST_F(OpenerTest, HostileAddressesAreRefusedWithoutStartingAnything) {
    DesktopWebBrowser browser;
    for (std::string address : {std::string("https://x/$(touch pwned)"), std::string("https://x/;rm -rf ~"), std::string("https://x/\n--help"), "https://x/" + std::string(10000, 'a'),
                                std::string("https:///nohost"), std::string("javascript:alert(1)"), std::string("-h")}) {
        Status opened = browser.Open(address);
        EXPECT_FALSE(opened.Ok()) << address.substr(0, 40);
    }
    // Gives an opener started by mistake time to write its record, since a missing file right
    // after Open would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(opener.RecordFile())) << "the opener ran for a refused address";
}

TEST_F(OpenerTest, AMissingHandlerIsReportedNotFatal) {
    DesktopWebBrowser browser("clavis-test-no-such-opener");
    Status opened = browser.Open("https://example.org");
    EXPECT_FALSE(opened.Ok());
    // The message has to name the program that could not be found, here the one handed to the
    // constructor.
    EXPECT_NE(opened.Message().find("clavis-test-no-such-opener"), std::string::npos) << opened.Message();
}

TEST_F(OpenerTest, TheOpenerGetsNoDescriptorButTheStandardThree) {
    // Descriptors this process holds open without close-on-exec, as libraries leave
    // theirs (a sound server's socket, a file read from): none may reach the child.
    int file = ::open((dir / "held-open").c_str(), O_WRONLY | O_CREAT, 0600);
    int sockets[2] = {-1, -1};
    ASSERT_GE(file, 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    // F_DUPFD takes the lowest free descriptor from 200 up and leaves close-on-exec off. It
    // catches a child that closes just a short run of low numbers.
    int high = ::fcntl(file, F_DUPFD, 200);  // far above the others
    ASSERT_GE(high, 200);
    DesktopWebBrowser browser;
    auto child = browser.Start("https://example.org/");
    ASSERT_TRUE(child.Ok()) << child.Message();
    EXPECT_TRUE(Reaped(*child));
    EXPECT_EQ(opener.Descriptors(), (std::vector<int>{0, 1, 2})) << ReadFile(opener.DescriptorsFile());
    for (int fd : {file, sockets[0], sockets[1], high}) ::close(fd);
}

// Failures of the opener reach the handler on the main thread, with the address.
TEST(OpenerFailure, AMissingOrFailingOpenerIsReportedWithTheAddress) {
    const struct {
        const char* what;
        bool installed;
        int exitCode;
        const char* problem;  // "": no report
    } cases[] = {
        {"no opener installed", false, 0, "xdg-open is not installed"},
        {"an opener that finds no browser", true, 3, "no browser was found"},
        {"an opener whose browser fails", true, 4, "the browser did not start (xdg-open ended with status 4)"},
        {"an opener that works", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        OpenerOnPath opener(dir, c.installed, c.exitCode);
        MainThreadQueue mainThread;
        std::vector<std::pair<std::string, std::string>> reports;
        auto mainThreadId = std::this_thread::get_id();
        DesktopWebBrowser browser(mainThread, [&](const std::string& address, const std::string& problem) {
            EXPECT_EQ(std::this_thread::get_id(), mainThreadId);
            reports.emplace_back(address, problem);
        });
        Status opened = browser.Open("https://example.org/a?b=1");
        // PATH is needed only while the opener is being started, so it is put back before the
        // checks.
        opener.RestorePath();
        // Open succeeds as soon as an opener has started, even one that later ends with status 3
        // or 4; those failures come as reports.
        EXPECT_EQ(opened.Ok(), c.installed) << opened.Message();
        // The child's end arrives from the waiting thread; nothing runs until the main thread takes it.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // A missing opener skips this loop, so its report must already be there when Open returns.
        // The others are polled every 20 ms at most, for up to five seconds.
        while (c.installed && *c.problem && reports.empty() && std::chrono::steady_clock::now() < until) {
            mainThread.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
            mainThread.RunPending();
        }
        if (!*c.problem) {
            // Silence can't be waited for, so a wrong report gets 300 ms to arrive before the
            // queue is run.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            mainThread.RunPending();
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, "https://example.org/a?b=1");
        EXPECT_EQ(reports[0].second, c.problem);
    }
}

TEST(OpenerFailure, AFailureAfterTheBrowserIsGoneIsDropped) {
    TempDir dir;
    FakeOpener opener(dir, 3, 0.2);
    MainThreadQueue mainThread;
    int reports = 0;
    {
        // The inner scope destroys the browser right after Open, while the queue and the counter
        // live on to show whether a late report gets through.
        DesktopWebBrowser browser(mainThread, [&](const std::string&, const std::string&) { ++reports; });
        ASSERT_TRUE(browser.Open("https://example.org/").Ok());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    mainThread.RunPending();
    EXPECT_EQ(reports, 0);
    // Nothing may stay queued either, since it would run after its browser is gone.
    EXPECT_FALSE(mainThread.HasPending());
}

}  // namespace
}  // namespace clavis::test

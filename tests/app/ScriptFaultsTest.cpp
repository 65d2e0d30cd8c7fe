// Script commands that used to pass a failure off as success, or fail in a
// misleading way, through the real program.
#include <gtest/gtest.h>
#include <signal.h>

#include "engine/platform/ScriptInputReader.h"
#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

// The two cases that expect 0 show the key and midi commands succeeding once the name and the
// timing are right.
TEST(ScriptFaults, FailuresAreReportedAsSuchAndInTheirOwnWords) {
    struct Case {
        const char* what;
        std::string script;
        int exitCode;  // 0: the script runs to its end
        std::string mustSay;
    };
    // The length 46 is passed because a plain C string would end at the NUL and leave only "call
    // /App". It counts nine characters before the NUL, the NUL itself and 36 after it, the line
    // end included, so an edit to that text must change the number too.
    const Case cases[] = {
        {"a screenshot to a full disk", "frame\nscreenshot /dev/full\n", 1, "cannot write screenshot /dev/full: No space left on device"},
        {"an unknown key name", "key down NoSuchKey\n", 1, "unknown key name \"NoSuchKey\""},
        {"a known key name", "key down A\nframe\nkey up A\nframe\n", 0, ""},
        {"MIDI before the first frame", "midi 903C64\n", 1, "MIDI is not initialized yet: the scene starts in its first frame"},
        {"MIDI after the first frame", "frame\nmidi 903C64\nframe\nmidi 803C00\nframe\n", 0, ""},
        {"a NUL in a logged text", std::string("call /App\0Manager AppManagerScript.MidiActive\n", 46), 1,
         "no object at path /App\\x00Manager\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto run = RunScript(c.script, dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // An empty text is found in any output at position 0, so the search would prove nothing
        // there.
        if (!c.mustSay.empty()) {
            EXPECT_NE(run.output.find(c.mustSay), std::string::npos) << run.output;
        }
        EXPECT_EQ(run.output.find('\0'), std::string::npos) << "no raw NUL reaches the terminal";
    }
}

TEST(ScriptFaults, ALineOverTheLimitIsRefusedWithItsNumber) {
    constexpr size_t kLimit = ScriptInputReader::kMaxLineBytes;
    // The result is exactly bytes long with the # counted and the line end not: comment(5) is
    // "#xxxx". Passing 0 would wrap bytes - 1 round to the largest size_t.
    auto comment = [](size_t bytes) { return "#" + std::string(bytes - 1, 'x'); };
    struct Case {
        const char* what;
        std::string script;  // empty: the script file is args.back()
        std::vector<std::string> args;
        int exitCode;
        std::string mustSay;
    };
    // The limit itself is allowed, one byte more is not. /dev/zero yields neither a line end nor
    // an end of file, so that case ends only if the reader gives up by itself.
    const Case cases[] = {
        {"a line at the limit", "frame\n" + comment(kLimit) + "\nframe\nquit\n", {}, 0, ""},
        {"a line one byte over", "frame\nframe\n" + comment(kLimit + 1) + "\nquit\n", {}, 1, "script.txt:3: the line is longer than 1 MB"},
        {"a last line over the limit without a line end", "frame\n" + comment(3 * kLimit), {}, 1, "script.txt:2: the line is longer"},
        {"endless zeros", "", {"--headless", "--script", "/dev/zero"}, 1, "/dev/zero:1: the line is longer than 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunResult run;
        if (c.script.empty()) {
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--settings", (dir / "settings.json").string()});
            run = RunClavis(args, dir);
        } else {
            run = RunScript(c.script, dir);
        }
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.substr(0, 2000);
        if (!c.mustSay.empty()) {
            EXPECT_NE(run.output.find(c.mustSay), std::string::npos) << run.output.substr(0, 2000);
        }
    }
}

TEST(ScriptFaults, ALineOverTheLimitOnStandardInputIsRefusedWithItsNumber) {
    // The program stops reading at the limit and exits: the rest of the write meets a closed pipe.
    struct sigaction ignore {}, old {};
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default would kill the
    // whole test process; ignored, it becomes a failed write.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    TempDir dir;
    {
        // The inner block destroys clavis while SIGPIPE is still ignored.
        LiveClavis clavis(dir);
        clavis.Send("frame\n" + std::string(ScriptInputReader::kMaxLineBytes + 100000, 'x') + "\n");
        EXPECT_EQ(clavis.Wait(), 1);
    }
    ::sigaction(SIGPIPE, &old, nullptr);
    std::string output = ReadFile(dir / "live-output.txt");
    EXPECT_NE(output.find("stdin:2: the line is longer than 1 MB"), std::string::npos) << output.substr(0, 2000);
}

}  // namespace
}  // namespace clavis::test

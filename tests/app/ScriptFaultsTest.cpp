// Script commands that used to pass a failure off as success, or fail in a
// misleading way, through the real program.
#include <gtest/gtest.h>

#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

TEST(ScriptFaults, FailuresAreReportedAsSuchAndInTheirOwnWords) {
    struct Case {
        const char* what;
        std::string script;
        int exitCode;  // 0: the script runs to its end
        std::string mustSay;
    };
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
        if (!c.mustSay.empty()) EXPECT_NE(run.output.find(c.mustSay), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\0'), std::string::npos) << "no raw NUL reaches the terminal";
    }
}

}  // namespace
}  // namespace clavis::test

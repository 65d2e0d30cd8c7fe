/*
 * Runs the real program through whole sessions and checks what each leaves behind: its exit code,
 * its output, its JSON state dumps and the settings file. Most cases turn on the MIDI setting,
 * which a script call stores as 1 and an orderly quit stores as 0, so the value found afterwards
 * tells how the program ended. Scripts that run to their end go through RunScript, while
 * LiveClavis keeps a process open for signals and locks. Runs that share a TempDir share its
 * settings file.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

// Throws on an incomplete or malformed dump, so call it only once the program that writes the file
// has exited.
nlohmann::json LoadDump(const fs::path& file) { return nlohmann::json::parse(ReadFile(file)); }

TEST(ShellScenario, MidiSwitchIsStoredAndAnOrderlyQuitTurnsItOff) {
    TempDir dir;
    std::string on = (dir / "on.json").string(), off = (dir / "off.json").string();
    // The last call switches MIDI on again before quit. Without it the stored 0 could come from
    // MidiOff and would say nothing about the quit.
    auto run = RunScript("frame\n"
                         "dump " + (dir / "first.json").string() + "\n"
                         "call /AppManager AppManagerScript.MidiActive\n"
                         "dump " + on + "\n"
                         "call /AppManager AppManagerScript.MidiOff\n"
                         "dump " + off + "\n"
                         "call /AppManager AppManagerScript.MidiActive\n"
                         "quit\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // First run: nothing stored, every key reads 0.
    EXPECT_EQ(LoadDump(dir / "first.json")["settings"], nlohmann::json::object());
    EXPECT_EQ(LoadDump(on)["settings"]["MIDI"], 1);
    EXPECT_EQ(LoadDump(off)["settings"]["MIDI"], 0);
    EXPECT_EQ(StoredSetting(dir / "settings.json", "MIDI"), 0);
}

TEST(ShellScenario, TheEndOfAScriptAndAppCloseAreOrderlyQuitsToo) {
    // The empty ending lets the script simply run out, with neither a quit nor an AppClose.
    for (const char* ending : {"", "call /AppManager AppManagerScript.AppClose\nframe\n"}) {
        TempDir dir;
        auto run = RunScript(std::string("call /AppManager AppManagerScript.MidiActive\nframe\n") + ending, dir);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(StoredSetting(dir / "settings.json", "MIDI"), 0) << ending;
    }
}

TEST(ShellScenario, AKilledProcessKeepsMidiOnForTheNextRun) {
    TempDir dir;
    {
        LiveClavis live(dir);
        live.Send("frame\ncall /AppManager AppManagerScript.MidiActive\nframe\n");
        // The kill must wait until the 1 is in the file; sent earlier, it could end the process
        // before anything was stored.
        ASSERT_TRUE(LiveClavis::WaitFor([&] { return StoredSetting(dir / "settings.json", "MIDI") == 1; }));
        live.Signal(SIGKILL);
        // Wait gives the negated signal number for a process that a signal ended, here -9.
        EXPECT_EQ(live.Wait(), -SIGKILL);
    }
    // The second run uses the same directory and so reads the settings the killed one left. Its
    // dump is taken before its own quit, which would switch MIDI off.
    auto next = RunScript("frame\ndump " + (dir / "next.json").string() + "\n", dir);
    ASSERT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(LoadDump(dir / "next.json")["settings"]["MIDI"], 1);
}

// A sound module: --midi-on switches MIDI on at start as the switch does (stored,
// so a note plays and the switch shows it), and the orderly quit switches it off.
TEST(ShellScenario, MidiOnAtStartPlaysNotesAndTheQuitStillStoresOff) {
    for (bool midiOn : {false, true}) {
        SCOPED_TRACE(midiOn ? "--midi-on" : "without --midi-on");
        TempDir dir;
        const fs::path dump = dir / "dump.json";
        // 903C64 is a note-on for note 0x3C, which is 60 or C4, at velocity 0x64, which is 100.
        // Both runs get the same note, so only the option can make the difference.
        auto run = RunScript("frame\nmidi 903C64\nframe\ndump " + dump.string() + "\n", dir,
                             midiOn ? std::vector<std::string>{"--midi-on"} : std::vector<std::string>{});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        nlohmann::json state = LoadDump(dump);
        EXPECT_EQ(state["settings"].value("MIDI", 0), midiOn ? 1 : 0);
        // A path that is not in the dump gives a null value, and null equals neither true nor
        // false. A renamed object therefore fails the checks below even in the run that expects
        // false.
        auto component = [&](const std::string& path, const char* type) {
            for (const auto& object : state["objects"])
                if (object["path"] == path) return object["components"][type];
            return nlohmann::json();
        };
        EXPECT_EQ(component("/Canvas/TopBar/Midi/Switch", "Toggle")["isOn"], midiOn);
        EXPECT_EQ(component("/Canvas/Keyboard/Viewport/keysPanel/C4", "AudioSource")["playing"], midiOn) << "note 60";
        EXPECT_EQ(StoredSetting(dir / "settings.json", "MIDI"), 0) << "the orderly quit";
        EXPECT_EQ(run.output.find("unknown option"), std::string::npos);
    }
    TempDir dir;
    EXPECT_NE(RunClavis({"--help"}, dir).output.find("--midi-on"), std::string::npos);
}

TEST(ShellScenario, SignalsQuitInOrder) {
    for (int signal : {SIGTERM, SIGINT}) {
        TempDir dir;
        LiveClavis live(dir);
        live.Send("frame\ncall /AppManager AppManagerScript.MidiActive\nframe\n");
        ASSERT_TRUE(LiveClavis::WaitFor([&] { return StoredSetting(dir / "settings.json", "MIDI") == 1; }));
        live.Signal(signal);
        // An exit code of 0, not -SIGTERM or -SIGINT, shows that the program handled the signal
        // and ended by itself.
        EXPECT_EQ(live.Wait(), 0) << signal;
        EXPECT_EQ(StoredSetting(dir / "settings.json", "MIDI"), 0) << signal;
    }
}

// Another program holds the settings lock (as `flock settings.json.lock sleep` would):
// Clavis starts, plays on, keeps the change and stores it once the lock is let go.
TEST(ShellScenario, ASettingsLockHeldElsewhereHoldsNothingUp) {
    TempDir dir;
    // A flock lasts until every descriptor of the same open file is closed. O_CLOEXEC keeps the
    // started program from inheriting this one; with a copy there, the close below would not let
    // the lock go.
    int lock = ::open((dir / "settings.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    LiveClavis live(dir);
    live.Send("frame\ncall /AppManager AppManagerScript.MidiActive\nframe\ndump " + (dir / "held.json").string() + "\n");
    nlohmann::json held;
    ASSERT_TRUE(LiveClavis::WaitFor([&] {
        // Parsing without exceptions turns a dump that is still empty or half written into a
        // discarded value, so the wait tries again instead of failing the test.
        held = nlohmann::json::parse(ReadFile(dir / "held.json"), nullptr, false);
        return !held.is_discarded();
    }));
    EXPECT_EQ(held["settings"]["MIDI"], 1) << "kept in memory";
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    ::close(lock);
    // This wait comes before SIGTERM and no further command is sent, so the program must store the
    // kept change by itself. The quit could not stand in for it, as it stores 0.
    EXPECT_TRUE(LiveClavis::WaitFor([&] { return StoredSetting(dir / "settings.json", "MIDI") == 1; })) << "stored once the lock is free";
    live.Signal(SIGTERM);
    EXPECT_EQ(live.Wait(), 0);
}

TEST(ShellScenario, ScriptErrorsNameTheLineAndExitNonZero) {
    struct Case { const char* script; const char* expected; };
    // The first two cases also pin the line number: "fly" stands on the second line, so the
    // message must say script.txt:2.
    const Case cases[] = {
        {"frame\nfly away\n", "script.txt:2: unknown command \"fly\""},
        {"call /Nowhere AppManagerScript.MidiActive\n", "script.txt:1: no object at path /Nowhere"},
        {"call /AppManager AppManagerScript.Fly\n", "has no public operation Fly"},
        {"frame -1\n", "usage: frame"},
        {"key sideways A\n", "usage: key down|up NAME"},
        {"call /AppManager AppManagerScript.MidiActive 3\n", "takes no argument"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto run = RunScript(c.script, dir);
        EXPECT_NE(run.exitCode, 0) << c.script;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.script << "\n" << run.output;
    }
}

TEST(ShellScenario, DamagedSettingsNeverStopTheProgram) {
    TempDir dir;
    // The text breaks off inside a key, as a write cut short would leave it, so it is not valid
    // JSON.
    std::ofstream(dir / "settings.json") << "{\"MIDI\": 1, \"Key";
    auto run = RunScript("frame\ncall /AppManager AppManagerScript.MidiActive\nframe\n", dir);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[warning] settings file"), std::string::npos) << run.output;
    bool keptAside = false;
    // rfind with position 0 matches only at the start of the name. What follows the prefix is left
    // open, and one matching file is enough.
    for (const auto& entry : fs::directory_iterator(dir.path))
        keptAside |= entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0;
    EXPECT_TRUE(keptAside);
}

TEST(ShellScenario, HelpExplainsItselfAndBadOptionsAreRefused) {
    TempDir dir;
    auto help = RunClavis({"--help"}, dir);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--headless"), std::string::npos);
    EXPECT_NE(help.output.find("--settings PATH"), std::string::npos);
    // The message must name the refused option; a non-zero exit alone is not enough.
    auto bad = RunClavis({"--frobnicate"}, dir);
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.output.find("unknown option --frobnicate"), std::string::npos);
}

}  // namespace
}  // namespace clavis::test

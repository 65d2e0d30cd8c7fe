// The pop-ups through the real program: scripts show them, tap, choose and type
// keys as a user would, and read the answers from the log and the dump.
#include <gtest/gtest.h>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

// The scene given to each run. The expected paths begin at /FirstRoot, so renaming that root in
// the data breaks the scenarios.
const std::string kScene = CLAVIS_SOURCE_DIR "/tests/data/popups/two_roots.json";

// The parser throws on text that is not JSON, which ends the test there, so check the exit code
// before loading a dump.
nlohmann::json LoadDump(const fs::path& file) { return nlohmann::json::parse(ReadFile(file)); }

// The components of the object at `path` in a dump, or null.
nlohmann::json ComponentsAt(const nlohmann::json& dump, const std::string& path) {
    // The path must match in full, and the first match wins. Every object needs a "path", because
    // reading a missing key from a const value is undefined in this library.
    for (const auto& object : dump["objects"])
        if (object["path"] == path) return object["components"];
    // Indexing a null, non-const JSON value by key gives null again, so a wrong path shows up as a
    // failed comparison in the tests and not as an exception.
    return nullptr;
}

// Fixing the clock is what lets the tests name exact days and cells. The default is Friday 14
// March 2025; a test that depends on another month passes its own time.
RunResult RunPopUps(const std::string& script, const TempDir& dir, const char* now = "2025-03-14T10:00:00") {
    return RunScript(script, dir, {"--scene", kScene, "--now", now});
}

TEST(PopUpScenario, APickedDayOfTheGridReachesTheCallerAndTheDumpShowsTheInstance) {
    TempDir dir;
    const std::string grid = "/FirstRoot/UniversalCalendarPopUp/Display/Calendar/Days/";
    // 1 March 2025 is a Saturday and the rows start on Sunday, so the 1st is in cell 6 and day n
    // in cell n + 5, which puts the 15th in Day20. The tap on Day0 must do nothing, or the
    // calendar would close before the second tap.
    auto run = RunPopUps("frame\n"
                   "popup calendar\n"
                   "frame\n"
                   "dump " + (dir / "shown.json").string() + "\n"
                   "tap " + grid + "Day0\n"      // 23 February: grey, not clickable
                   "tap " + grid + "Day20\n"     // 15 March 2025
                   "frame\n"
                   "dump " + (dir / "picked.json").string() + "\n",
                   dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("pop-up date: 2025-03-15T00:00:00"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("pop-up date: 1025"), std::string::npos);

    auto shown = LoadDump(dir / "shown.json");
    // `auto` copies the entry. A reference would dangle, because it would point into the temporary
    // that ComponentsAt returns.
    auto popup = ComponentsAt(shown, "/FirstRoot/UniversalCalendarPopUp")["UniversalCalendarPopUp"];
    EXPECT_EQ(popup["isInstance"], true);
    EXPECT_EQ(popup["shown"], true);
    // The dump gives a callback as true or false according to whether one is set, so it can be
    // compared before and after the pick.
    EXPECT_EQ(popup["m_clientAction"], true);
    EXPECT_EQ(popup["m_btnDays"], 42);
    // The target keeps the clock's time of day, whereas the picked date in the log is at midnight.
    EXPECT_EQ(popup["m_targetDay"], "2025-03-14T10:00:00");
    EXPECT_EQ(ComponentsAt(shown, "/FirstRoot/UniversalCalendarPopUp/Display/Calendar/Caption")["Text"]["text"], "Mar 2025");
    EXPECT_EQ(ComponentsAt(shown, grid + "Day6")["UniversalCalendarDay"]["text"], "1");
    EXPECT_EQ(ComponentsAt(shown, grid + "Day0")["Button"]["interactable"], false);

    auto picked = ComponentsAt(LoadDump(dir / "picked.json"), "/FirstRoot/UniversalCalendarPopUp")["UniversalCalendarPopUp"];
    EXPECT_EQ(picked["shown"], false);
    EXPECT_EQ(picked["m_clientAction"], false);  // emptied by the pick
    EXPECT_EQ(picked["isInstance"], true);       // hidden, still registered
}

TEST(PopUpScenario, MonthsTurnOverTheYearAndASecondShowOpensOnTheCurrentMonthWithTheSameButtons) {
    TempDir dir;
    const std::string cal = "/FirstRoot/UniversalCalendarPopUp/Display/Calendar/";
    // From December 2025, one step forward crosses into January 2026 and two steps back end in
    // November. The calendar is then closed there and shown again after the birthday picker, so a
    // caption of December proves that the month is taken from the clock and not from where the
    // user left it.
    auto run = RunPopUps("popup calendar\n"
                   "tap " + cal + "Next\n"
                   "dump " + (dir / "january.json").string() + "\n"
                   "tap " + cal + "Previous\n"
                   "tap " + cal + "Previous\n"
                   "dump " + (dir / "november.json").string() + "\n"
                   "key down Escape\n"
                   "popup birthday\n"
                   "popup calendar\n"
                   "dump " + (dir / "again.json").string() + "\n",
                   dir, "2025-12-20T09:00:00");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Returns a copy, so the text outlives the dump parsed inside the lambda.
    auto caption = [&](const char* file) { return ComponentsAt(LoadDump(dir / file), cal + "Caption")["Text"]["text"]; };
    EXPECT_EQ(caption("january.json"), "Jan 2026");
    EXPECT_EQ(caption("november.json"), "Nov 2025");
    EXPECT_EQ(caption("again.json"), "Dec 2025");
    auto again = LoadDump(dir / "again.json");
    EXPECT_EQ(ComponentsAt(again, "/FirstRoot/UniversalCalendarPopUp")["UniversalCalendarPopUp"]["m_btnDays"], 42);
    // Counted from the objects themselves, since m_btnDays alone would not reveal buttons left
    // over from the first show. A second set would make 84.
    int days = 0;
    for (const auto& object : again["objects"])
        if (object["components"].contains("UniversalCalendarDay") && object["path"].get<std::string>().find("/Days/") != std::string::npos) ++days;
    EXPECT_EQ(days, 42);
    // January 2026 begins on a Thursday: its 1st sits in cell 4.
    EXPECT_EQ(ComponentsAt(LoadDump(dir / "january.json"), cal + "Days/Day4")["UniversalCalendarDay"]["m_timeSlot"], "2026-01-01T00:00:00");
}

TEST(PopUpScenario, TheBirthdayPickerBuildsItsDateOrStaysOpenOnAnImpossibleOne) {
    TempDir dir;
    const std::string bd = "/FirstRoot/UniversalCalendarPopUp/Display/Birthday/";
    // Dropdown options count from zero: Day 30 with Month 3 asks for 31 April, which does not
    // exist, and Day 0 with Month 1 asks for 1 February. The second choice is made in the picker
    // that the refusal left open, so the script works only if it stays open.
    auto run = RunPopUps("popup birthday\n"
                   "dump " + (dir / "birthday.json").string() + "\n"
                   "dropdown " + bd + "Day 30\n"
                   "dropdown " + bd + "Month 3\n"
                   "tap " + bd + "Done\n"
                   "dump " + (dir / "april31.json").string() + "\n"
                   "dropdown " + bd + "Day 0\n"
                   "dropdown " + bd + "Month 1\n"
                   "tap " + bd + "Done\n"
                   "popup calendar\n"
                   "popup birthday\n"
                   "tap " + bd + "Cancel\n"
                   "dump " + (dir / "cancelled.json").string() + "\n",
                   dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The birthday mode makes no day buttons; the calendar's first show does.
    EXPECT_EQ(ComponentsAt(LoadDump(dir / "birthday.json"), "/FirstRoot/UniversalCalendarPopUp")["UniversalCalendarPopUp"]["m_btnDays"], 0);
    auto open = ComponentsAt(LoadDump(dir / "april31.json"), "/FirstRoot/UniversalCalendarPopUp")["UniversalCalendarPopUp"];
    EXPECT_EQ(open["shown"], true);
    // The refused date must not reach the target day, which still equals the clock.
    EXPECT_EQ(open["m_targetDay"], "2025-03-14T10:00:00");
    EXPECT_NE(run.output.find("cannot build the date"), std::string::npos) << run.output;
    // Day option 0, month option 1 and the year caption 2000 (as the dropdowns last showed it).
    EXPECT_NE(run.output.find("pop-up date: 2000-02-01T00:00:00"), std::string::npos) << run.output;
    size_t dates = 0;
    // Each search starts one character past the last hit, so every reported date is counted once.
    for (size_t at = run.output.find("pop-up date:"); at != std::string::npos; at = run.output.find("pop-up date:", at + 1)) ++dates;
    EXPECT_EQ(dates, 1u);  // nothing for 31 April, nothing for Cancel
    auto cancelled = ComponentsAt(LoadDump(dir / "cancelled.json"), "/FirstRoot/UniversalCalendarPopUp")["UniversalCalendarPopUp"];
    EXPECT_EQ(cancelled["shown"], false);
    // The last showing was in birthday mode, yet the buttons made for the calendar just before it
    // are still there; changing mode does not discard them.
    EXPECT_EQ(cancelled["m_btnDays"], 42);
}

TEST(PopUpScenario, KeysAnswerTheDialogueAndMoveTheDayInTheGrid) {
    TempDir dir;
    // Two dialogues are answered by key before the calendar opens. In the grid, the keys go from
    // the 14th to the 15th, 16th, 9th and 2nd, stay on the 2nd, then return to the 9th, which
    // Return picks.
    auto run = RunPopUps("popup okcancel 2 \"Oops\" \"Something failed\"\n"
                   "dump " + (dir / "dialogue.json").string() + "\n"
                   "key down Escape\n"
                   "frame\n"
                   "dump " + (dir / "hidden.json").string() + "\n"
                   "popup ok 0 Title Message\n"
                   "key down Return\n"
                   "frame\n"
                   "popup calendar\n"
                   "frame\n"                 // laid out and drawn, as a user sees it before a key
                   "key down Right\n"       // from today, Friday the 14th, to the 15th
                   "key down Right\n"       // past the row's end, Saturday, to Sunday the 16th
                   "key down Up\n"          // a week back: the 9th
                   "key down Up\n"          // the 2nd
                   "key down Up\n"          // February's 23rd is not pressed: stays, never to the month buttons
                   "key down Down\n"        // a week on: the 9th
                   "key down Return\n"
                   "frame\n",
                   dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    size_t cancel = run.output.find("pop-up answer: Cancel"), ok = run.output.find("pop-up answer: OK");
    ASSERT_NE(cancel, std::string::npos) << run.output;
    ASSERT_NE(ok, std::string::npos) << run.output;
    // Escape went to the first dialogue and Return to the second, so the answers must appear in
    // the log in that order.
    EXPECT_LT(cancel, ok);
    EXPECT_NE(run.output.find("pop-up date: 2025-03-09T00:00:00"), std::string::npos) << run.output;

    auto dialogue = ComponentsAt(LoadDump(dir / "dialogue.json"), "/FirstRoot/UniversalDialogueInputPopUp")["UniversalDialogueInputPopUp"];
    EXPECT_EQ(dialogue["onOkClicked"], true);
    EXPECT_EQ(dialogue["onCancelClicked"], true);
    EXPECT_EQ(dialogue["isInstance"], true);
    auto hidden = LoadDump(dir / "hidden.json");
    EXPECT_TRUE(ComponentsAt(hidden, "/FirstRoot/UniversalDialogueInputPopUp").is_null());  // detached to the top level
    // Hidden, the dialogue has no parent, so its path is just its name and it has to be looked up
    // there.
    auto top = ComponentsAt(hidden, "/UniversalDialogueInputPopUp")["UniversalDialogueInputPopUp"];
    EXPECT_EQ(top["onOkClicked"], false);
    EXPECT_EQ(top["onCancelClicked"], false);
    EXPECT_EQ(top["shown"], false);
}

TEST(PopUpScenario, MonthNamesFollowTheSystemLocale) {
    TempDir dir;
    fs::path locales = dir / "locales";
    fs::create_directories(locales);
    std::string make = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' > /dev/null 2>&1";
    // Checked before the environment is touched, so leaving the test here leaves nothing to
    // restore.
    if (std::system(make.c_str()) != 0 || !fs::exists(locales / "de_DE.UTF-8")) {
        CLAVIS_SKIP_OR_FAIL("localedef cannot build de_DE.UTF-8 (the locales package)");
    }
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // glibc keeps a copy of LOCPATH it never frees; under the sanitizers that would
    // fail the child for a leak that is not ours.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    // After this, `asan` is only tested for null, to tell a variable that was unset from one that
    // was empty.
    std::string asanBefore = asan ? asan : "";
    ::setenv("ASAN_OPTIONS", (asanBefore.empty() ? std::string("detect_leaks=0") : asanBefore + ":detect_leaks=0").c_str(), 1);
    // The child process inherits the variables set above, so they must be in place before this
    // call.
    auto run = RunPopUps("popup calendar\ndump " + (dir / "de.json").string() + "\n", dir);
    // Restored before the first assertion, because a failing ASSERT returns from the test at once
    // and would leave the changed environment to the tests that follow in this process.
    if (asan)
        ::setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The default clock gives the same month that reads "Mar 2025" in the first scenario, so only
    // the locale accounts for the difference.
    EXPECT_EQ(ComponentsAt(LoadDump(dir / "de.json"), "/FirstRoot/UniversalCalendarPopUp/Display/Calendar/Caption")["Text"]["text"],
              "M\u00e4r 2025");
}

}  // namespace
}  // namespace clavis::test

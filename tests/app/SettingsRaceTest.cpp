// Two running copies of Clavis sharing one settings file: one changes the looks
// through its dropdowns while a second copy starts (its start-up restores the
// dropdowns from the file) and is killed at a random moment. Nothing the first
// one stored may be lost, and no temporary file may survive the next start.
//
// The suite runs a few rounds; scripts/settings-kill-rounds.sh runs 1,000.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "engine/storage/SettingsStore.h"
#include "tests/support/ClavisProcess.h"

namespace clavis::test {
namespace {

const std::string kLooks = "/Canvas/Panels/Keyboard/Body/Content/Choices";

// rfind with position 0 can match only at the start of the name, so this counts names beginning
// with "settings.json.tmp-" and leaves out settings.json itself.
int TemporaryFiles(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("settings.json.tmp-", 0) == 0) ++count;
    return count;
}

// Shared by all runner threads and changed only under its mutex. leftBehind is merely reported,
// since a killed process cannot tidy up; leftAfterRestart has to be 0.
struct Tally {
    std::mutex mutex;
    int rounds = 0, lost = 0, damaged = 0, writerFailed = 0, killedMidRun = 0, leftBehind = 0, leftAfterRestart = 0;
    std::vector<std::string> problems;
};

// Each round works in its own folder and takes the lock only to record its result, so rounds can
// overlap without meeting each other's files.
void OneRound(int round, Tally& tally) {
    TempDir dir;
    fs::path settings = dir / "settings.json";
    // Seeded from the round number (round 0 gives 17, round 1 gives 7936), so a round repeats its
    // choices and delays, though process timing still varies.
    std::mt19937 random(static_cast<unsigned>(round) * 7919u + 17u);
    // A first copy of the program chooses schemes and label layouts, ending on known values.
    const int kChanges = 24;
    std::string script = "frame\n";
    int scheme = 0, labels = 0;
    for (int i = 1; i <= kChanges; ++i) {
        // The remainders 0 to 6 and 0 to 4 become 1 to 7 and 1 to 5. After the loop both variables
        // hold the last choices, which the file must contain at the end.
        scheme = 1 + static_cast<int>(random() % 7);
        labels = 1 + static_cast<int>(random() % 5);
        script += "dropdown " + kLooks + "/ColourScheme/ColoredDropdown " + std::to_string(scheme) + "\nframe\n";
        script += "dropdown " + kLooks + "/KeyLabels/KeyNameDropdown " + std::to_string(labels) + "\nframe\n";
    }
    script += "quit\n";
    std::ofstream(dir / "writer.txt") << script;
    // The second copy stores too (the MIDI switch), so kills land inside its stores.
    std::string secondScript = "frame\n";
    // Eighty calls that switch the stored value back and forth, giving the kill many stores to
    // interrupt.
    for (int i = 0; i < 40; ++i) secondScript += "call /AppManager AppManagerScript.MidiActive\ncall /AppManager AppManagerScript.MidiOff\n";
    std::ofstream(dir / "second.txt") << secondScript << "quit\n";

    pid_t writer = SpawnClavis({"--headless", "--script", (dir / "writer.txt").string(), "--settings", settings.string()}, dir / "writer.log");
    // The second copy starts up to 150 ms after the writer and is killed up to 250 ms after that,
    // so the kill may hit its start-up, its stores or a process that has already ended.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
    pid_t second = SpawnClavis({"--headless", "--script", (dir / "second.txt").string(), "--settings", settings.string()}, dir / "second.log");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 250000));
    ::kill(second, SIGKILL);
    // Both processes must be gone before the folder is examined, or the counts and the file could
    // still change.
    int writerExit = WaitForExit(writer);
    int secondExit = WaitForExit(second);

    // The order matters: leftovers are counted and the file is read as the two processes left
    // them. Only then is a store opened on it, standing for the next start, and closed again
    // before the second count.
    int leftBehind = TemporaryFiles(dir.path);
    auto parsed = SettingsStore::Parse(ReadFile(settings));
    { SettingsStore nextStart(settings); }
    int leftAfterRestart = TemporaryFiles(dir.path);

    std::lock_guard lock(tally.mutex);
    ++tally.rounds;
    // A copy that reached its own quit before the signal is left out, so the printed figure shows
    // how many kills really struck a running program.
    if (secondExit == -SIGKILL) ++tally.killedMidRun;
    tally.leftBehind += leftBehind;
    tally.leftAfterRestart += leftAfterRestart;
    // A failed writer ends the evaluation here, so its unfinished choices are not counted as lost
    // values as well.
    if (writerExit != 0) {
        ++tally.writerFailed;
        tally.problems.push_back("round " + std::to_string(round) + ": the writer ended with " + std::to_string(writerExit) + ": " +
                                 ReadFile(dir / "writer.log"));
        return;
    }
    if (!parsed) {
        ++tally.damaged;
        tally.problems.push_back("round " + std::to_string(round) + ": " + parsed.Message());
        return;
    }
    // Only the writer's two settings are compared; the second copy's own MIDI value may end either
    // way.
    if ((*parsed)["ColoredKey"] != scheme || (*parsed)["KeyName"] != labels) {
        ++tally.lost;
        tally.problems.push_back("round " + std::to_string(round) + ": stored " + std::to_string((*parsed)["ColoredKey"]) + "/" +
                                 std::to_string((*parsed)["KeyName"]) + ", the writer's last were " + std::to_string(scheme) + "/" +
                                 std::to_string(labels));
    }
}

TEST(SettingsRace, ASecondCopyStartedAndKilledAtRandomLosesNothingAndLeavesNoTemporaryFile) {
    const int rounds = RoundsFromEnvironment("CLAVIS_SETTINGS_KILL_ROUNDS", 12);
    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into 2
    // threads and holds larger machines to 4.
    const int parallel = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 4);
    Tally tally;
    std::atomic<int> next{0};
    std::vector<std::thread> runners;
    for (int t = 0; t < parallel; ++t)
        runners.emplace_back([&] {
            // The atomic increment gives each round number to one thread only, and a thread ends
            // at the first number that is not below rounds. With 12 rounds the numbers 0 to 11 are
            // run.
            for (int round; (round = next++) < rounds;) OneRound(round, tally);
        });
    for (auto& runner : runners) runner.join();

    std::printf("settings kill rounds: %d rounds, %d second copies killed mid-run, %d lost values, %d damaged files, "
                "%d temporary files left by killed copies, %d left after the next start\n",
                tally.rounds, tally.killedMidRun, tally.lost, tally.damaged, tally.leftBehind, tally.leftAfterRestart);
    // At most five problems are written out, so a long run stays readable; the totals below still
    // fail on every kind.
    for (size_t i = 0; i < std::min<size_t>(tally.problems.size(), 5); ++i) ADD_FAILURE() << tally.problems[i];
    EXPECT_EQ(tally.lost, 0);
    EXPECT_EQ(tally.damaged, 0);
    EXPECT_EQ(tally.writerFailed, 0);
    EXPECT_EQ(tally.leftAfterRestart, 0);
}

}  // namespace
}  // namespace clavis::test

/*
 * Checks the settings store against real files in a throwaway folder. Its tests write a file or
 * let a store write one, then look at the result through a second store, through Parse or through
 * the raw bytes, so that what is checked has been on disk and is not merely remembered. Damaged
 * and unreadable files must be set aside under a new name and not lost. The last two tests fork
 * real processes, one killed in the middle of its work and two writing at once, and the parent
 * examines the file only after it has waited for its children.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/storage/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace clavis {
namespace {

namespace fs = std::filesystem;

// File() only names the path and creates nothing, so a test begins without a settings file until
// it or a store writes one.
struct TempFolder : test::TempDir {
    fs::path File() const { return path / "settings.json"; }
};

// A file that cannot be opened reads as an empty string, the same as an empty file. Reading an
// empty file sets the fail state of the string stream, but str() still returns "", which the
// "empty" case below compares with.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks at the names directly in the folder and not in its subfolders. The match is on the prefix,
// so the live settings.json does not count. Directory order is unspecified, which is why a caller
// should index the result only once it knows there is a single copy.
std::vector<fs::path> CorruptCopies(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) found.push_back(entry.path());
    return found;
}

// With HOME unset or empty, the settings go under the home folder the password
// database names, not into the working folder.
TEST(SettingsStore, WithoutHomeTheDefaultPathLiesInThePasswordDatabasesHomeFolder) {
    // getpwuid returns a pointer into storage that a later lookup may overwrite, so the path is
    // copied into expected before DefaultPath runs.
    const passwd* entry = getpwuid(getuid());
    ASSERT_TRUE(entry && entry->pw_dir && *entry->pw_dir);
    const std::filesystem::path expected = std::filesystem::path(entry->pw_dir) / ".config" / "clavis" / "settings.json";
    std::map<std::string, std::string> saved;
    // Only variables that were set are saved, an empty value included, so the restoring loop
    // leaves the others unset as they were. All three are cleared so that HOME alone decides the
    // two results.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "CLAVIS_SETTINGS"}) {
        if (const char* value = std::getenv(name)) saved[name] = value;
        unsetenv(name);
    }
    const std::filesystem::path unset = SettingsStore::DefaultPath();
    setenv("HOME", "", 1);
    const std::filesystem::path empty = SettingsStore::DefaultPath();
    unsetenv("HOME");
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(unset, expected);
    EXPECT_EQ(empty, expected);
}

TEST(SettingsStore, AbsentKeysReadZeroAndStoredOnesSurviveARestart) {
    TempFolder folder;
    {
        SettingsStore store(folder.File());
        // GetInt gives 0 for an absent key as it would for a stored 0; HasKey is what tells them
        // apart.
        EXPECT_EQ(store.GetInt("KeyName"), 0);
        EXPECT_FALSE(store.HasKey("KeyName"));
        ASSERT_TRUE(store.SetInt("KeyName", 5).Ok());
        ASSERT_TRUE(store.SetInt("SustainMode", -1).Ok());
    }
    SettingsStore again(folder.File());
    EXPECT_EQ(again.GetInt("KeyName"), 5);
    EXPECT_EQ(again.GetInt("SustainMode"), -1);
    EXPECT_EQ(again.GetInt("MIDI"), 0);
}

TEST(SettingsStore, KeepsKeysItDoesNotKnowAndCreatesItsFolder) {
    TempFolder folder;
    fs::path nested = folder.path / "a" / "b" / "settings.json";
    fs::create_directories(nested.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the store opens it.
    std::ofstream(nested) << R"({"FutureKey": 42, "MIDI": 1})";
    SettingsStore store(nested);
    ASSERT_TRUE(store.SetInt("KeyColor", 3).Ok());
    SettingsStore again(nested);
    // A fresh store reads this, so it shows that writing KeyColor wrote the unknown key back as
    // well.
    EXPECT_EQ(again.GetInt("FutureKey"), 42);
    EXPECT_EQ(again.GetInt("KeyColor"), 3);

    // Nothing makes new/dir beforehand, unlike the nested folder above, so SetInt succeeds only if
    // the store creates both levels.
    SettingsStore fresh(folder.path / "new" / "dir" / "settings.json");
    EXPECT_TRUE(fresh.SetInt("MIDI", 1).Ok());
}

TEST(SettingsStore, ADamagedFileIsKeptAsideAndTheStoreStartsFromDefaults) {
    struct Case { const char* name; std::string content; };
    // The binary content states its length, 4, because its first byte is zero and a plain C string
    // would end there. 3000000000 is a whole number but lies above the 32-bit limit of 2147483647.
    const Case cases[] = {
        {"truncated", R"({"KeyName": 2, "Key)"},
        {"empty", ""},
        {"not json", "KeyName=2\n"},
        {"an array", "[1, 2, 3]"},
        {"a string value", R"({"KeyName": "two"})"},
        {"a fraction", R"({"KeyName": 2.5})"},
        {"out of range", R"({"KeyName": 3000000000})"},
        {"nested", R"({"KeyName": {"value": 2}})"},
        {"binary", std::string("\x00\xff\xfe{", 4)},
        {"absurdly large", "{\"A\": 1," + std::string(2 * 1024 * 1024, ' ') + "}"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::ofstream(folder.File(), std::ios::binary) << c.content;
        // Only the constructor runs while stderr is captured, so the warning has to come from
        // opening the file, not from a later read or store.
        testing::internal::CaptureStderr();
        SettingsStore store(folder.File());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(store.GetInt("KeyName"), 0) << c.name;
        EXPECT_NE(log.find("[warning]"), std::string::npos) << c.name;
        EXPECT_NE(log.find(folder.File().string()), std::string::npos) << c.name << ": the warning names the file";
        auto copies = CorruptCopies(folder.path);
        ASSERT_EQ(copies.size(), 1u) << c.name;
        EXPECT_EQ(ReadAll(copies[0]), c.content) << c.name << ": the damaged copy is kept as it was";

        ASSERT_TRUE(store.SetInt("MIDI", 1).Ok()) << c.name;
        EXPECT_EQ(SettingsStore(folder.File()).GetInt("MIDI"), 1) << c.name;
        // Still one copy after a store and a reopening: the file written after the damage was
        // accepted as good.
        EXPECT_EQ(CorruptCopies(folder.path).size(), 1u) << c.name;
    }
}

TEST(SettingsStore, AnUnreadableFileIsTreatedAsDamaged) {
    // Permission bits do not stop root from reading, so the file would simply load.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempFolder folder;
    std::ofstream(folder.File()) << R"({"KeyName": 2})";
    // Only the file loses its permissions. Renaming it needs rights on the folder, which are
    // untouched.
    fs::permissions(folder.File(), fs::perms::none);
    SettingsStore store(folder.File());
    EXPECT_EQ(store.GetInt("KeyName"), 0);
    EXPECT_EQ(CorruptCopies(folder.path).size(), 1u);
}

TEST(SettingsStore, ParseRejectsWhatIsNotAnObjectOfIntegers) {
    // Both ends of the 32-bit range are accepted and one past the top is refused. true and null
    // are refused too, not turned into 1 or 0.
    EXPECT_TRUE(SettingsStore::Parse(R"({"A": 1, "B": -2147483648, "C": 2147483647})").Ok());
    EXPECT_FALSE(SettingsStore::Parse(R"({"A": 2147483648})").Ok());
    EXPECT_FALSE(SettingsStore::Parse(R"({"A": true})").Ok());
    EXPECT_FALSE(SettingsStore::Parse(R"({"A": null})").Ok());
    EXPECT_FALSE(SettingsStore::Parse("null").Ok());
}

// A child stores increasing values and reports each acknowledged one through a
// pipe; the parent kills it at a random moment. The file must parse and hold at
// least the last acknowledged value.
TEST(SettingsStore, AProcessKilledMidStoreLeavesEveryAcknowledgedValue) {
    TempFolder folder;
    // The fixed seed repeats the same delays in each run, from 2000 to 21999 microseconds, though
    // scheduling still varies. The folder outlives the rounds, so each child opens what the
    // previous kill left behind.
    std::mt19937 random(1234);
    for (int round = 0; round < 25; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            SettingsStore store(folder.File());
            for (int i = 1;; ++i) {
                // A store that fails stays pending; what reached the file is checked below.
                (void)store.SetInt("Counter", i);
                (void)store.SetInt("Other" + std::to_string(i % 7), i);
                // The number is sent only after both stores have returned. So small a pipe write
                // is atomic, so the parent never reads half a number. _exit keeps the child from
                // running the test framework's own shutdown.
                if (::write(pipeFds[1], &i, sizeof i) != sizeof i) ::_exit(1);
            }
        }
        ::close(pipeFds[1]);
        ::usleep(2000 + random() % 20000);
        ::kill(child, SIGKILL);
        // Reports sent before the kill stay in the pipe and are still read. The loop ends at end
        // of file, which comes only because the parent closed its own write end and the child's
        // closed with its death.
        int acknowledged = 0, value = 0;
        while (::read(pipeFds[0], &value, sizeof value) == sizeof value) acknowledged = value;
        ::close(pipeFds[0]);
        ::waitpid(child, nullptr, 0);

        if (!fs::exists(folder.File())) {  // killed before its first store returned
            EXPECT_EQ(acknowledged, 0) << "round " << round;
            continue;
        }
        // Parsed directly, because opening a store would set a damaged file aside and start
        // afresh.
        auto parsed = SettingsStore::Parse(ReadAll(folder.File()));
        ASSERT_TRUE(parsed.Ok()) << "round " << round << ": " << parsed.Message();
        // At least, not equal: a child killed between storing 8 and reporting it leaves Counter at
        // 8 with 7 acknowledged.
        EXPECT_GE((*parsed)["Counter"], acknowledged) << "round " << round;
        EXPECT_TRUE(CorruptCopies(folder.path).empty());
    }
}

TEST(SettingsStore, TwoProcessesStoringAtOnceKeepBothAndNeverDamageTheFile) {
    TempFolder folder;
    const int kStores = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // Each child opens its own store after the fork, so the two share the file and no
            // memory. A store that wrote back only what it had read at the start would drop the
            // other's key.
            SettingsStore store(folder.File());
            for (int i = 1; i <= kStores; ++i)
                if (!store.SetInt("Writer" + std::to_string(c), i).Ok()) ::_exit(1);
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // A failed SetInt exits with 1 and a crash is no normal exit; either one fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto parsed = SettingsStore::Parse(ReadAll(folder.File()));
    ASSERT_TRUE(parsed.Ok()) << parsed.Message();
    EXPECT_EQ((*parsed)["Writer0"], kStores);
    EXPECT_EQ((*parsed)["Writer1"], kStores);
    EXPECT_TRUE(CorruptCopies(folder.path).empty());
}

}  // namespace
}  // namespace clavis

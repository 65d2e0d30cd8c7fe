// The store under faults and hostile files: every case runs in a child process,
// which may lower its file-size limit or drop root, and reports what went wrong.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "engine/storage/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace clavis {
namespace {

namespace fs = std::filesystem;

struct Folder : test::TempDir {
    Folder() { fs::permissions(path, fs::perms::all); }  // a child that drops root still works here
    ~Folder() {
        std::error_code error;
        fs::permissions(path, fs::perms::owner_all, error);  // before TempDir removes it
    }
    fs::path File() const { return path / "settings.json"; }
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SettingsStore::Values OnDisk(const fs::path& file) {
    auto parsed = SettingsStore::Parse(ReadAll(file));
    return parsed ? *parsed : SettingsStore::Values{{"<damaged>", 1}};
}

int Count(const fs::path& folder, const std::string& prefix) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
    return count;
}

// Runs body in a child; its return value is the child's report ("" = all well).
std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string report = body();
        if (::write(fds[1], report.data(), report.size()) < 0) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child crashed (status " + std::to_string(status) + ")";
    return report;
}

#define CHECK_IN_CHILD(condition)                                                                    \
    do {                                                                                             \
        if (!(condition)) return std::string("line ") + std::to_string(__LINE__) + ": " #condition; \
    } while (0)

// Makes the folder unwritable for this process: as root, by becoming nobody.
bool DropWriteAccess(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        uid_t uid = nobody ? nobody->pw_uid : 65534;
        if (::setgid(uid) != 0 && ::setgid(65534) != 0) return false;
        if (::setuid(uid) != 0) return false;
    }
    return ::access(folder.c_str(), W_OK) != 0;
}

// Each case: a store fails, the failure is reported and the value stays readable;
// once the fault is gone the next store (or StorePending at quit) writes it, with
// everything else, and nothing is left behind.
TEST(SettingsStoreFaults, AFailedStoreIsReportedKeptAndWrittenLater) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path& folder)> breakIt;  // in the child; false: cannot arrange the fault
        std::function<void(const fs::path& folder)> mendIt;
        bool retryWithPending;  // StorePending (at quit) instead of the next SetInt
    };
    const rlim_t kTiny = 8;
    // A full disk, as the file size limit shows it to a writer.
    auto fillDisk = [&](const fs::path&) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = kTiny;
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    auto emptyDisk = [](const fs::path&) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const Case cases[] = {
        {"full disk (file size limit)", fillDisk, emptyDisk, false},
        {"full disk, written at quit", fillDisk, emptyDisk, true},
        {"read-only folder", DropWriteAccess, nullptr, false},
        {"settings file replaced by a folder",
         [](const fs::path& folder) {
             fs::rename(folder / "settings.json", folder / "kept.json");
             fs::create_directory(folder / "settings.json");
             return true;
         },
         [](const fs::path& folder) {
             fs::remove(folder / "settings.json");
             fs::rename(folder / "kept.json", folder / "settings.json");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        fs::path file = folder.File();
        std::string report = InChild([&]() -> std::string {
            SettingsStore store(file);
            CHECK_IN_CHILD(store.SetInt("KeyName", 2).Ok());
            std::vector<std::string> told;
            store.SetFailureListener([&](const std::string& message) { told.push_back(message); });
            CHECK_IN_CHILD(c.breakIt(folder.path));
            Status failed = store.SetInt("ColoredKey", 5);
            CHECK_IN_CHILD(!failed.Ok());
            CHECK_IN_CHILD(told.size() == 1);
            CHECK_IN_CHILD(told[0].find("ColoredKey") != std::string::npos);
            CHECK_IN_CHILD(told[0].find(file.string()) != std::string::npos);
            CHECK_IN_CHILD(store.HasPending());
            CHECK_IN_CHILD(store.GetInt("ColoredKey") == 5);  // never silently reverted
            CHECK_IN_CHILD(store.GetInt("KeyName") == 2);
            if (!c.mendIt) return "";  // the fault stays (dropped root cannot come back)
            c.mendIt(folder.path);
            if (c.retryWithPending)
                CHECK_IN_CHILD(store.StorePending().Ok());
            else
                CHECK_IN_CHILD(store.SetInt("KeyColor", 1).Ok());
            CHECK_IN_CHILD(!store.HasPending());
            CHECK_IN_CHILD(store.LastFailure().empty());
            return "";
        });
        EXPECT_EQ(report, "");
        EXPECT_EQ(Count(folder.path, "settings.json.tmp-"), 0);
        auto values = OnDisk(file);
        EXPECT_EQ(values["KeyName"], 2);
        if (std::string(c.name) != "read-only folder") {
            EXPECT_EQ(values["ColoredKey"], 5);
        }
        if (std::string(c.name) == "full disk (file size limit)") {
            EXPECT_EQ(values["KeyColor"], 1);
        }
    }
}

TEST(SettingsStoreFaults, ADamagedFileAtStoreTimeIsKeptAsideAndTheNewOneHoldsEveryKnownValue) {
    Folder folder;
    SettingsStore store(folder.File());
    ASSERT_TRUE(store.SetInt("KeyName", 3).Ok());
    ASSERT_TRUE(store.SetInt("KeyColor", 4).Ok());
    ASSERT_TRUE(store.SetInt("ColoredKey", 2).Ok());
    ASSERT_TRUE(store.SetInt("SustainMode", 1).Ok());
    std::ofstream(folder.File(), std::ios::trunc) << "{\"KeyName\": 3, \"Key";  // another program broke it
    testing::internal::CaptureStderr();
    ASSERT_TRUE(store.SetInt("MIDI", 0).Ok());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("corrupt-"), std::string::npos) << log;
    SettingsStore::Values expected{{"KeyName", 3}, {"KeyColor", 4}, {"ColoredKey", 2}, {"SustainMode", 1}, {"MIDI", 0}};
    EXPECT_EQ(OnDisk(folder.File()), expected);
    EXPECT_EQ(Count(folder.path, "settings.json.corrupt-"), 1);
}

TEST(SettingsStoreFaults, LinksAreWrittenThroughAndPlantedLinksAreNeverFollowed) {
    Folder folder;
    fs::create_directories(folder.path / "dotfiles");
    fs::create_directories(folder.path / "config");
    fs::path target = folder.path / "dotfiles" / "clavis.json";
    fs::path link = folder.path / "config" / "settings.json";
    std::ofstream(target) << R"({"KeyName": 1})";
    fs::create_symlink("../dotfiles/clavis.json", link);
    fs::path victim = folder.path / "victim.txt";
    std::ofstream(victim) << "precious";
    // A link planted where an older build put its temporary file, and a stale
    // temporary file of a killed copy.
    fs::create_symlink(victim, link.string() + ".tmp-" + std::to_string(::getpid()));
    std::ofstream(link.string() + ".tmp-99999-deadbeef") << "{";

    SettingsStore store(link);
    EXPECT_EQ(store.GetInt("KeyName"), 1);
    ASSERT_TRUE(store.SetInt("KeyColor", 6).Ok());
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(OnDisk(target), (SettingsStore::Values{{"KeyName", 1}, {"KeyColor", 6}}));
    EXPECT_EQ(ReadAll(victim), "precious");
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_EQ(Count(link.parent_path(), "settings.json.tmp-"), 0) << "stale temporary files are removed at start";
    EXPECT_EQ(Count(target.parent_path(), "clavis.json.tmp-"), 0);

    // A dangling link: the file is created where it points.
    Folder other;
    fs::path dangling = other.path / "settings.json";
    fs::create_symlink(other.path / "elsewhere.json", dangling);
    ASSERT_TRUE(SettingsStore(dangling).SetInt("MIDI", 1).Ok());
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(OnDisk(other.path / "elsewhere.json"), (SettingsStore::Values{{"MIDI", 1}}));

    // A lock file planted as a link is refused, not followed.
    Folder locked;
    fs::create_symlink(victim, locked.path / "settings.json.lock");
    SettingsStore refused(locked.File());
    testing::internal::CaptureStderr();
    Status status = refused.SetInt("MIDI", 1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.Message().find("symbolic link"), std::string::npos) << status.Message();
    EXPECT_EQ(ReadAll(victim), "precious");
}

TEST(SettingsStoreFaults, ANamedPipeAsTheSettingsFileNeverBlocksAndIsAClearError) {
    Folder folder;
    ASSERT_EQ(::mkfifo(folder.File().c_str(), 0644), 0);
    std::string report = InChild([&]() -> std::string {
        ::alarm(5);  // a blocked open would end the child here
        testing::internal::CaptureStderr();
        SettingsStore store(folder.File());
        std::string log = testing::internal::GetCapturedStderr();
        CHECK_IN_CHILD(log.find("[error]") != std::string::npos);
        CHECK_IN_CHILD(log.find("named pipe") != std::string::npos);
        CHECK_IN_CHILD(store.GetInt("KeyName") == 0);
        testing::internal::CaptureStderr();
        Status stored = store.SetInt("KeyName", 1);
        testing::internal::GetCapturedStderr();
        CHECK_IN_CHILD(!stored.Ok());
        CHECK_IN_CHILD(store.GetInt("KeyName") == 1);
        return "";
    });
    EXPECT_EQ(report, "");
    struct stat info {};
    ASSERT_EQ(::lstat(folder.File().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it was";
}

}  // namespace
}  // namespace clavis

namespace clavis {
namespace {

// Two stores on one file stand for two running copies; CheckForChanges is the
// look each frame takes (here without a watcher: by the file's identity).
TEST(SettingsStoreCopies, EachFrameSeesTheFileAsItIsNow) {
    Folder folder;
    SettingsStore first(folder.File()), second(folder.File());
    ASSERT_TRUE(first.SetInt("KeyColor", 3).Ok());
    second.CheckForChanges();
    EXPECT_EQ(second.GetInt("KeyColor"), 3);
    ASSERT_TRUE(second.SetInt("KeyColor", 4).Ok());
    EXPECT_EQ(first.GetInt("KeyColor"), 3) << "within a frame a read gives the file as of that frame";
    first.CheckForChanges();
    EXPECT_EQ(first.GetInt("KeyColor"), 4);
    // Another program rewrites the file in place, same size, within the same clock tick.
    std::ofstream(folder.File(), std::ios::trunc) << R"({"KeyColor": 5})";
    first.CheckForChanges();
    EXPECT_EQ(first.GetInt("KeyColor"), 5);
    std::ofstream(folder.File(), std::ios::trunc) << R"({"KeyColor": 6})";
    first.CheckForChanges();
    EXPECT_EQ(first.GetInt("KeyColor"), 6);
    // Once the file has settled its values are reused, and a change is still seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    first.CheckForChanges();
    EXPECT_EQ(first.GetInt("KeyColor"), 6);
    ASSERT_TRUE(second.SetInt("KeyColor", 1).Ok());
    first.CheckForChanges();
    EXPECT_EQ(first.GetInt("KeyColor"), 1);
    fs::remove(folder.File());
    first.CheckForChanges();
    EXPECT_EQ(first.GetInt("KeyColor"), 0) << "a removed file reads as nothing stored";
}

// Restoring controls at start-up: each change handler stores what its control was
// set to. Under the guard that never puts an older value over a newer one.
TEST(SettingsStoreCopies, ARestoringWriteBackNeverOverwritesAnotherCopysStore) {
    struct Case {
        const char* name;
        int stored;             // in the file when the restoring copy reads
        int storedMeanwhile;    // another copy's store between the read and the write-back (0: none)
        int writtenBack;        // what the control's handler stores
        int expected;           // in the file afterwards
    };
    const Case cases[] = {
        {"the value read, written back", 3, 0, 3, 3},
        {"the value read, another copy stored since", 3, 5, 3, 5},
        {"a clamped value", 99, 0, 7, 7},
        {"a clamped value, another copy stored since", 99, 5, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        ASSERT_TRUE(SettingsStore(folder.File()).SetInt("ColoredKey", c.stored).Ok());
        SettingsStore restoring(folder.File()), other(folder.File());
        {
            SettingsStore::WriteBackGuard guard(restoring);
            ASSERT_EQ(restoring.GetInt("ColoredKey"), c.stored);
            if (c.storedMeanwhile) {
                ASSERT_TRUE(other.SetInt("ColoredKey", c.storedMeanwhile).Ok());
            }
            EXPECT_TRUE(restoring.SetInt("ColoredKey", c.writtenBack).Ok());
        }
        EXPECT_EQ(OnDisk(folder.File())["ColoredKey"], c.expected);
        restoring.CheckForChanges();  // the next frame
        EXPECT_EQ(restoring.GetInt("ColoredKey"), c.expected);
        // Outside the guard a store is a store.
        ASSERT_TRUE(restoring.SetInt("ColoredKey", 2).Ok());
        EXPECT_EQ(OnDisk(folder.File())["ColoredKey"], 2);
    }
}

}  // namespace
}  // namespace clavis

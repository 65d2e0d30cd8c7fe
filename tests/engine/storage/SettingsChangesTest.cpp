// What the store tells its subscribers, the watcher that tells it, and a lock held
// by another program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/storage/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace clavis {
namespace {

namespace fs = std::filesystem;
using Keys = SettingsStore::ChangedKeys;

// File() only builds a path. Nothing creates settings.json until a test or a store writes it, so a
// store opened on a new Folder starts with no values.
struct Folder : test::TempDir {
    fs::path File() const { return path / "settings.json"; }
};

// Every raise of the store's Changed event, in order.
struct Told {
    explicit Told(SettingsStore& store) : store_(store) {
        // The handler captures this, so a Told must stay where it was built. Tests declare it
        // after its store, which makes it go first, while the store can still take the
        // Unsubscribe.
        id_ = store.Changed().Subscribe([this](const Keys& keys) { raises.push_back(keys); });
    }
    ~Told() { store_.Changed().Unsubscribe(id_); }
    std::vector<Keys> raises;

private:
    SettingsStore& store_;
    uint64_t id_;
};

// Polls every 2 ms on the calling thread and tests the condition before the deadline, so one that
// already holds returns true even with a zero limit. A condition that reads what another thread
// writes needs an atomic.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SettingsChanges, SubscribersAreToldWhichKeysReadDifferently) {
    Folder folder;
    SettingsStore store(folder.File()), other(folder.File());
    Told told(store);
    ASSERT_TRUE(store.SetInt("KeyName", 2).Ok());
    ASSERT_TRUE(store.SetInt("KeyName", 2).Ok());  // the same value again: nothing to tell
    ASSERT_TRUE(other.SetInt("ColoredKey", 3).Ok());
    ASSERT_TRUE(other.SetInt("MIDI", 0).Ok());  // absent and 0 read the same
    // This one look picks up both stores made by the other copy but names only ColoredKey, which
    // went from 0 to 3.
    store.CheckForChanges();
    store.CheckForChanges();  // nothing new
    // A store merges what another copy stored meanwhile: that is told too.
    ASSERT_TRUE(other.SetInt("KeyColor", 4).Ok());
    ASSERT_TRUE(store.SetInt("SustainMode", 1).Ok());
    // With the file gone, the four keys holding 2, 3, 4 and 1 all fall back to 0 and are named in
    // a single raise. MIDI read 0 before and after, so it is left out.
    fs::remove(folder.File());
    store.CheckForChanges();
    const std::vector<Keys> expected = {
        {"KeyName"}, {"ColoredKey"}, {"KeyColor", "SustainMode"}, {"ColoredKey", "KeyColor", "KeyName", "SustainMode"}};
    // The whole list is compared, so an extra raise from the repeated SetInt or the second
    // CheckForChanges would fail here.
    EXPECT_EQ(told.raises, expected);
}

TEST(SettingsChanges, TheWatcherWakesTheMainThreadForEveryKindOfChange) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> change;
        int expected;  // KeyColor afterwards
    };
    const Case cases[] = {
        {"another copy stores", [](const fs::path& file) { ASSERT_TRUE(SettingsStore(file).SetInt("KeyColor", 4).Ok()); }, 4},
        // Same size, same clock tick: the file's identity cannot tell, the watcher can.
        {"an editor rewrites it in place", [](const fs::path& file) { std::ofstream(file, std::ios::trunc) << R"({"KeyColor": 7})"; }, 7},
        {"it is removed", [](const fs::path& file) { fs::remove(file); }, 0},
        {"it is replaced by a rename",
         [](const fs::path& file) {
             // The new content is written under another name first, so the settings path changes
             // only through the rename.
             std::ofstream(file.string() + ".new") << R"({"KeyColor": 2})";
             fs::rename(file.string() + ".new", file);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        // Starts at 1 because the cases end at 4, 7, 0 and 2, so every one of them is a visible
        // change.
        std::ofstream(folder.File()) << R"({"KeyColor": 1})";
        std::atomic<int> wakes{0};
        // What another thread holds from the settings hears of the change at once,
        // on the watcher's thread, before the main thread is woken.
        std::atomic<bool> touchedBeforeWake{false}, touchedOnAnotherThread{false};
        const std::thread::id mainThread = std::this_thread::get_id();
        SettingsStore store(folder.File());  // its watcher ends before what it tells goes
        // Subscribed before Watch starts, so the first touch cannot be missed. Finding wakes still
        // at 0 inside this handler proves that it ran ahead of the wake callback.
        store.FileTouched().Subscribe([&] {
            if (wakes == 0) touchedBeforeWake = true;
            if (std::this_thread::get_id() != mainThread) touchedOnAnotherThread = true;
        });
        ASSERT_TRUE(store.Watch([&] { ++wakes; }));
        ASSERT_TRUE(store.Watching());
        // The list in Told has no lock. That works because the raise expected here comes from
        // CheckForChanges, called on this thread.
        Told told(store);
        c.change(folder.File());
        ASSERT_TRUE(WaitFor([&] { return wakes > 0; }));
        EXPECT_TRUE(touchedBeforeWake);
        EXPECT_TRUE(touchedOnAnotherThread);
        EXPECT_EQ(store.GetInt("KeyColor"), 1) << "reads change only when the main thread looks";
        store.CheckForChanges();
        EXPECT_EQ(store.GetInt("KeyColor"), c.expected);
        // One look gives one raise, however many times the watcher fired for the change.
        EXPECT_EQ(told.raises, std::vector<Keys>{{"KeyColor"}});
    }
}

TEST(SettingsChanges, WithoutAWatcherEachLookComparesTheFilesIdentity) {
    Folder folder;
    SettingsStore store(folder.File());
    // The folder goes after the store is built but before Watch, so there is no folder to watch
    // and Watch must return false.
    fs::remove_all(folder.path);  // a watched folder that goes away stops the watcher
    EXPECT_FALSE(store.Watch([] {}));
    EXPECT_FALSE(store.Watching());
    fs::create_directories(folder.path);
    // A second store writes the file, so the first can learn of MIDI only through its own look.
    ASSERT_TRUE(SettingsStore(folder.File()).SetInt("MIDI", 1).Ok());
    store.CheckForChanges();
    EXPECT_EQ(store.GetInt("MIDI"), 1);
}

// Holds the settings lock the way another program would (flock on its own descriptor).
struct HeldLock {
    // An flock belongs to the open file description, not to the process. This separate open
    // therefore conflicts with the store's own lock, and one process can play both programs.
    explicit HeldLock(const fs::path& file) {
        fd = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    }
    ~HeldLock() { Release(); }
    // Closing the only descriptor drops the lock. Setting fd to -1 lets the destructor call this
    // again without closing a number that has since been reused.
    void Release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd = -1;
};

TEST(SettingsLock, ALockHeldElsewhereIsWaitedForABoundedTimeAndTheValueStoredOnceItIsFree) {
    Folder folder;
    ASSERT_TRUE(SettingsStore(folder.File()).SetInt("KeyName", 1).Ok());
    HeldLock held(folder.File());
    SettingsStore::LockWait wait;
    wait.limit = std::chrono::milliseconds(100);
    testing::internal::CaptureStderr();
    SettingsStore store(folder.File(), wait);  // start-up goes on
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("holds the lock"), std::string::npos) << log;
    EXPECT_EQ(store.GetInt("KeyName"), 1) << "the file is read without the lock";
    std::vector<std::string> told;
    // Set after construction, so the timeout at start-up is not counted and told holds only failed
    // stores.
    store.SetFailureListener([&](const std::string& message) { told.push_back(message); });
    std::atomic<int> wakes{0};
    ASSERT_TRUE(store.Watch([&] { ++wakes; }));

    Status stored = store.SetInt("KeyName", 3);
    EXPECT_FALSE(stored.Ok());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("another program holds the lock"), std::string::npos) << told[0];
    EXPECT_EQ(store.GetInt("KeyName"), 3) << "kept in memory";
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.SetInt("KeyColor", 2).Ok());
    // 50 ms is half the 100 ms limit, so a second full wait would fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50)) << "after one wait ran out, stores only try";

    held.Release();
    ASSERT_TRUE(WaitFor([&] { return wakes > 0; })) << "the lock let go wakes the main thread";
    // No further SetInt is made: this look alone must write both pending values, KeyName 3 and
    // KeyColor 2.
    store.CheckForChanges();
    EXPECT_FALSE(store.HasPending());
    // Parsed straight from the file, because GetInt would return the values kept in memory even if
    // they had never been written.
    auto onDisk = SettingsStore::Parse([&] {
        std::ifstream in(folder.File());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(onDisk.Ok());
    EXPECT_EQ(*onDisk, (SettingsStore::Values{{"KeyName", 3}, {"KeyColor", 2}}));
}

TEST(SettingsLock, AQuitRequestEndsTheWait) {
    Folder folder;
    HeldLock held(folder.File());
    std::atomic<bool> quit{false};
    SettingsStore::LockWait wait;
    // A minute is far beyond the 50 ms after which quit is set, so the constructor returns early
    // only if it keeps asking giveUp while it waits.
    wait.limit = std::chrono::milliseconds(60000);
    wait.giveUp = [&] { return quit.load(); };
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        quit = true;
    });
    testing::internal::CaptureStderr();
    SettingsStore store(folder.File(), wait);
    testing::internal::GetCapturedStderr();
    asker.join();
    // The lock is still held here, so the store fails even though the waiting is over.
    EXPECT_FALSE(store.SetInt("MIDI", 0).Ok());
    EXPECT_EQ(store.GetInt("MIDI"), 0);
}

TEST(SettingsLock, NoLockFileIsMadeBesideWhatIsNotARegularFile) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
    };
    const Case cases[] = {
        {"a named pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
        {"a link to a device", [](const fs::path& file) { fs::create_symlink("/dev/null", file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        // The odd object is in place before the store opens, so both the constructor and SetInt
        // meet it.
        c.make(folder.File());
        testing::internal::CaptureStderr();
        SettingsStore store(folder.File());
        Status stored = store.SetInt("MIDI", 1);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(stored.Ok());
        EXPECT_NE(stored.Message().find("not a regular file"), std::string::npos) << stored.Message();
        // symlink_status does not follow links, so even a dangling link left under the lock's name
        // would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.File().string() + ".lock")));
    }
    // The device itself, as root would reach it: /dev/null.lock must never appear.
    bool before = fs::exists("/dev/null.lock");
    testing::internal::CaptureStderr();
    (void)SettingsStore("/dev/null").SetInt("MIDI", 1);  // refused; what counts is what it left in /dev
    testing::internal::GetCapturedStderr();
    // Compared with the state beforehand rather than with false, so a file that was already there
    // does not fail the test.
    EXPECT_EQ(fs::exists("/dev/null.lock"), before);
}

}  // namespace
}  // namespace clavis

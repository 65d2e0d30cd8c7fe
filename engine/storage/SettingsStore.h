#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Result.h"
#include "engine/core/ThreadRules.h"

namespace clavis {

class SettingsWatcher;

// How long a settings store waits for a lock another program holds, and what ends
// the wait early (a quit request). Waited out, the store fails (see below), and
// later stores only try the lock until one gets it.
struct SettingsLockWait {
    std::chrono::milliseconds limit{1000};
    std::function<bool()> giveUp;  // polled while waiting; may be empty
};

// Integers under text keys, kept across runs in one JSON file: {"MIDI": 1, ...}.
// A key never stored reads 0.
//
// The file is the truth, as of this frame: the store keeps one parsed copy of it,
// and reads are lookups in that copy (no system call). The copy is renewed when
// the file changes: a watcher (inotify, see SettingsWatcher) tells the main thread,
// which reads the file again in CheckForChanges; where no watcher runs,
// CheckForChanges (once per frame) compares the file's identity (device, inode,
// size, modification and change times) with the one read. Whoever changed a value
// (this process, another running copy, an editor), the subscribers of Changed()
// are told which keys now read differently, on the main thread.
//
// Every SetInt is durable before it returns: the whole file is written to a new
// temporary file beside it (created exclusively, never through a link), flushed,
// renamed over the old one and the folder flushed, so a process killed at any
// moment leaves either the old or the new file, never a torn one. Writers take an
// exclusive lock on "<file>.lock" and merge the file as it is on disk, so two
// running copies never lose each other's keys. A settings.json that is a symbolic
// link is written through to its target and stays a link.
//
// A damaged file (unreadable, not JSON, not an object of integers, too large) is
// moved aside to "<file>.corrupt-<timestamp>" with one warning; the damaged copy is
// never overwritten. Found at start-up, the store starts from defaults; found when
// storing, the new file holds every value this process knows.
//
// A store that fails (full disk, read-only folder, a file that is not a regular
// file, a lock another program holds past LockWait) is reported to the failure
// listener and logged; the value stays pending: reads return it, and it is written
// with the next store, by StorePending (at quit), or as soon as the watcher sees the
// lock let go. It is never silently dropped. No lock file is made beside a settings
// file that is not a regular file (a device, a pipe, a folder).
//
// Main thread only.
class SettingsStore {
public:
    using Values = std::map<std::string, int, std::less<>>;

    // The file the app uses: $CLAVIS_SETTINGS, else $XDG_CONFIG_HOME/clavis/settings.json,
    // else ~/.config/clavis/settings.json (the home folder from $HOME or the password
    // database, see HomeFolder).
    static std::filesystem::path DefaultPath();

    // Creates the folder, removes temporary files that a killed copy left, and
    // moves a damaged file aside. Never blocks on a FIFO or a device.
    using LockWait = SettingsLockWait;
    explicit SettingsStore(std::filesystem::path file, LockWait lockWait = {});
    ~SettingsStore();
    void SetLockWait(LockWait lockWait) { lockWait_ = std::move(lockWait); }
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int GetInt(std::string_view key) const;
    bool HasKey(std::string_view key) const;
    // Stores and makes durable, with every value still pending from a failed store.
    Status SetInt(std::string_view key, int value);
    // SetInt for a control's handler, which has nothing to do about a failure: the
    // failure listener has told the user, and the value stays pending (reads give it)
    // until a later store or the quit writes it.
    void Store(std::string_view key, int value);
    // Writes the values of failed stores (the engine calls it at quit).
    Status StorePending();
    bool HasPending() const { return !pending_.empty(); }

    // Every value a read would give now: the file's, with the pending ones on top.
    Values AllValues() const;

    // The keys whose value (as GetInt reads it) changed, sorted, each once.
    using ChangedKeys = std::vector<std::string>;
    // Raised on the main thread after a store or a look at the file changed values.
    // A subscriber unsubscribes with the id before it goes.
    Event<const ChangedKeys&>& Changed() { return changed_; }
    static bool Contains(const ChangedKeys& keys, std::string_view key);
    // Raised on the watcher's thread the moment it sees the file change, before the
    // main thread reads it again (and raises Changed): for what another thread holds
    // from the settings and must stop trusting at once. Subscribers must be quick and
    // thread-safe; none is called after StopWatching returns. Never raised where no
    // watcher runs (then changes are seen at the next CheckForChanges only).
    Event<>& FileTouched() { return watchState_->touched; }

    // Starts watching the file; `wake` is called on the watcher's thread when the
    // file changed (once until the next CheckForChanges) or a lock it waited for may
    // be free, and must make the main thread call CheckForChanges soon. False (and
    // CheckForChanges looks at the file itself) when the file cannot be watched.
    bool Watch(std::function<void()> wake);
    // Stops the watcher's thread; `wake` is not called after it returns.
    void StopWatching();
    bool Watching() const;
    // Main thread, once per frame: reads the file again if the watcher said it
    // changed (with no watcher: if its identity changed), stores what waits for a
    // lock that was let go, and raises Changed for what reads differently now.
    void CheckForChanges();
    // The file's own values as of the last look, without pending ones (tests, dumps).
    const Values& FileValues() const { return fileValues_; }
    const std::filesystem::path& File() const { return file_; }

    // Told of each failed store, with a message fit for the user; it then does the
    // logging (without a listener the store logs it).
    void SetFailureListener(std::function<void(const std::string&)> listener) { failureListener_ = std::move(listener); }
    const std::string& LastFailure() const { return lastFailure_; }
    // What was wrong with the file at start-up (damaged and moved aside, not a
    // regular file); empty when it was fine or absent.
    const std::string& StartupProblem() const { return startupProblem_; }

    // While one lives, a store of a key read under it writes back only a value that
    // differs from what was read, and only if the file still holds what was read:
    // restoring controls from the stored values never writes an older value over
    // one that another copy stored in between.
    class WriteBackGuard {
    public:
        explicit WriteBackGuard(SettingsStore& store) : store_(store) { store_.writeBack_ = Values{}; }
        ~WriteBackGuard() { store_.writeBack_.reset(); }
        WriteBackGuard(const WriteBackGuard&) = delete;
        WriteBackGuard& operator=(const WriteBackGuard&) = delete;

    private:
        SettingsStore& store_;
    };

    static constexpr size_t kMaxFileBytes = 1024 * 1024;
    // Parses the file's text; an error says why it is not a settings file.
    static Result<Values> Parse(std::string_view text);

private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileIdentity& other) const;
    };
    enum class ReadOutcome { Absent, Good, Damaged, NotRegular };

    struct ReadResult {
        ReadOutcome outcome = ReadOutcome::Absent;
        Values values;
        std::string problem;
        std::optional<FileIdentity> identity;  // the file read; none while it is young (see Read)
    };
    class FileLock;

    // Reads and parses the file itself.
    ReadResult Read() const;
    // Reads the file again (unless its identity is the one read last and `evenIfSame`
    // is false) and takes its values in.
    void Reload(bool evenIfSame);
    std::filesystem::path Target() const;  // the file itself, or where its link points
    std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& target, const std::string& problem) const;
    void RemoveStaleTemporaryFiles() const;
    Status WriteFile(const Values& values) const;
    void ReportFailure(const std::string& message);
    // Raises Changed for the keys that read differently than in `before`.
    void TellChanges(const Values& before);

    std::filesystem::path file_;
    LockWait lockWait_;
    Values pending_;  // stored by this process, not yet on disk
    Values fileValues_;  // the file as of the last look (or the last store)
    std::optional<FileIdentity> readIdentity_;  // the file those values came from
    std::optional<FileIdentity> warnedIdentity_;  // a damaged file warned about once
    mutable std::optional<Values> writeBack_;  // under a WriteBackGuard: the values read
    Values expected_;  // write-backs: what the file must still hold for them to be written
    std::function<void(const std::string&)> failureListener_;
    std::string lastFailure_;
    std::string startupProblem_;
    bool lockBusy_ = false;  // a wait for the lock ran out: stores only try it until one gets it
    Event<const ChangedKeys&> changed_;

    // Shared with the watcher's thread.
    struct WatchState {
        std::atomic<bool> fileChanged{false};
        std::atomic<bool> lockClosed{false};
        std::atomic<bool> lockWanted{false};  // a store waits for the lock
        Event<> touched;
        std::function<void()> wake;
    };
    std::shared_ptr<WatchState> watchState_;
    std::unique_ptr<SettingsWatcher> watcher_;
    ThreadOwner owner_;
};

}  // namespace clavis

#pragma once
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Result.h"

namespace clavis {

// Integers under text keys, kept across runs in one JSON file: {"MIDI": 1, ...}.
// A key never stored reads 0.
//
// The file is the truth. Every read looks at the file; the parsed values are kept
// only as long as the file's identity (device, inode) and its size, modification
// and change times are the same, so another running copy's store is seen at the
// very next read.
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
// file) is reported to the failure listener and logged; the value stays pending:
// reads return it, and it is written with the next store or by StorePending (at
// quit). It is never silently dropped.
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
    explicit SettingsStore(std::filesystem::path file);

    int GetInt(std::string_view key) const;
    bool HasKey(std::string_view key) const;
    // Stores and makes durable, with every value still pending from a failed store.
    Status SetInt(std::string_view key, int value);
    // Writes the values of failed stores (the engine calls it at quit).
    Status StorePending();
    bool HasPending() const { return !pending_.empty(); }

    // Every value a read would give now: the file's, with the pending ones on top.
    Values AllValues() const;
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
    };

    // Reads the file (or the cache, while the file is unchanged).
    ReadResult Read() const;
    const Values& CurrentFileValues() const;
    std::filesystem::path Target() const;  // the file itself, or where its link points
    std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& target, const std::string& problem) const;
    void RemoveStaleTemporaryFiles() const;
    Status WriteFile(const Values& values) const;
    void ReportFailure(const std::string& message);

    std::filesystem::path file_;
    Values pending_;  // stored by this process, not yet on disk
    mutable Values known_;  // the last values read from the file or written to it
    mutable std::optional<FileIdentity> cachedIdentity_;
    mutable Values cachedValues_;
    mutable std::optional<FileIdentity> warnedIdentity_;  // a damaged file warned about once
    mutable std::optional<Values> writeBack_;  // under a WriteBackGuard: the values read
    Values expected_;  // write-backs: what the file must still hold for them to be written
    std::function<void(const std::string&)> failureListener_;
    std::string lastFailure_;
    std::string startupProblem_;
};

}  // namespace clavis

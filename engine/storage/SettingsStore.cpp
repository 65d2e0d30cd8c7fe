#include "engine/storage/SettingsStore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/HomeFolder.h"
#include "engine/core/Log.h"
#include "engine/storage/SettingsWatcher.h"
#include "engine/core/ThreadRules.h"

namespace clavis {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

bool WriteAll(int fd, const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string Timestamp() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return std::to_string(ms);
}

std::string TemporaryPrefix(const std::filesystem::path& file) { return file.filename().string() + ".tmp-"; }

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

namespace {
// Interrupts a blocking call of the thread that made it every few milliseconds,
// with a signal whose handler does nothing (installed without SA_RESTART, so the
// call returns EINTR). Running() is false where no such timer can be made; the
// waiter then polls.
class LockTimer {
public:
    LockTimer() {
#if defined(__GLIBC__)  // a timer aimed at one thread is Linux's (the browser build has none)
        static const bool handled = [] {
            struct sigaction action {};
            action.sa_handler = [](int) {};
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0;
            return ::sigaction(Signal(), &action, nullptr) == 0;
        }();
        if (!handled) return;
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = Signal();
        event._sigev_un._tid = static_cast<pid_t>(::gettid());
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
        itimerspec every{};
        every.it_interval.tv_nsec = every.it_value.tv_nsec = 10'000'000;  // 10 ms
        if (::timer_settime(timer_, 0, &every, nullptr) != 0) {
            ::timer_delete(timer_);
            return;
        }
        running_ = true;
#endif
    }
    ~LockTimer() {
#if defined(__GLIBC__)
        if (running_) ::timer_delete(timer_);
#endif
    }
    LockTimer(const LockTimer&) = delete;
    LockTimer& operator=(const LockTimer&) = delete;
    bool Running() const { return running_; }

private:
    // One of the real-time signals nothing else in the program uses.
    static int Signal() { return SIGRTMIN + 5; }
    timer_t timer_{};
    bool running_ = false;
};
}  // namespace

// Holds an exclusive lock on "<file>.lock" for its lifetime (advisory, between
// copies of the program). The lock file is never opened through a link, and never
// made beside a settings file that is not a regular file. A lock another program
// holds is waited for at most `limit` (none: tried once), polling `giveUp`.
class SettingsStore::FileLock {
public:
    FileLock(const std::filesystem::path& file, std::chrono::milliseconds limit, const std::function<bool()>& giveUp) {
        std::string lockPath = file.string() + ".lock";
        if (struct stat settings {}; ::stat(file.c_str(), &settings) == 0 && !S_ISREG(settings.st_mode)) {
            problem_ = "the settings file " + file.string() + " is not a regular file";
            return;
        }
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd_ < 0 && (errno == EROFS || errno == EACCES)) fd_ = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            problem_ = (errno == ELOOP ? std::string("the lock file ") + lockPath + " is a symbolic link"
                                       : std::string("cannot open the lock file ") + lockPath + ": " + ErrnoText(errno));
            return;
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            problem_ = "the lock file " + lockPath + " is not a regular file";
            Release();
            return;
        }
        // Blocking calls rather than polling, so that the kernel hands the lock over as
        // soon as it is let go, woken every few milliseconds by a timer to look at the
        // clock and the quit request.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::optional<LockTimer> timer;  // made only when a wait is needed
        auto wait = [&](const std::function<int(bool block)>& attempt) -> int {
            auto busy = [](int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES || error == EINTR; };
            if (attempt(false) == 0) return 0;
            if (!busy(errno)) return errno;
            if (limit <= std::chrono::milliseconds(0)) return EWOULDBLOCK;
            if (!timer) timer.emplace();
            for (;;) {
                if (attempt(timer->Running()) == 0) return 0;
                if (!busy(errno)) return errno;
                if (std::chrono::steady_clock::now() >= deadline || (giveUp && giveUp())) return EWOULDBLOCK;
                if (!timer->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // Copies take turns: a waiter holds the gate (a byte-range lock on the lock
        // file, which flock does not see) while it waits, so a copy that stores again
        // at once queues behind it instead of taking the lock straight back. Where
        // the gate cannot be had (a descriptor opened read-only), the lock alone serves.
        struct flock gate {};
        gate.l_type = F_WRLCK;
        gate.l_whence = SEEK_SET;
        gate.l_len = 1;
        int error = wait([&](bool block) { return ::fcntl(fd_, block ? F_OFD_SETLKW : F_OFD_SETLK, &gate); });
        const bool gated = error == 0;
        if (gated || error != EWOULDBLOCK) error = wait([&](bool block) { return ::flock(fd_, block ? LOCK_EX : LOCK_EX | LOCK_NB); });
        if (gated) {
            gate.l_type = F_UNLCK;
            ::fcntl(fd_, F_OFD_SETLK, &gate);
        }
        if (error == 0) return;
        if (error == EWOULDBLOCK) {
            problem_ = "another program holds the lock " + lockPath;
            timedOut_ = true;
        } else {
            problem_ = "cannot lock " + lockPath + ": " + ErrnoText(error);
        }
        Release();
    }
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    bool TimedOut() const { return timedOut_; }
    const std::string& Problem() const { return problem_; }

private:
    void Release() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
        fd_ = -1;
    }

    int fd_ = -1;
    bool timedOut_ = false;
    std::string problem_;
};

// Device and inode reveal a file replaced by rename, size and times one changed in place. The
// change time also catches a write after which the modification time was set back.
bool SettingsStore::FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
}

namespace {
template <class Identity>
Identity IdentityOf(const struct stat& info) {
    Identity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    return identity;
}
}  // namespace

std::filesystem::path SettingsStore::DefaultPath() {
    if (const char* explicitPath = std::getenv("CLAVIS_SETTINGS"); explicitPath && *explicitPath) return explicitPath;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "clavis" / "settings.json";
    if (const std::filesystem::path home = HomeFolder(); !home.empty()) return home / ".config" / "clavis" / "settings.json";
    return std::filesystem::path("clavis-settings.json");
}

SettingsStore::SettingsStore(std::filesystem::path file, LockWait lockWait)
    : file_(std::move(file)), lockWait_(std::move(lockWait)), watchState_(std::make_shared<WatchState>()) {
    std::error_code error;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), error);
    FileLock lock(file_, lockWait_.limit, lockWait_.giveUp);
    if (lock.Held()) RemoveStaleTemporaryFiles();
    if (lock.TimedOut()) {
        lockBusy_ = true;
        Log::Warning("settings: " + lock.Problem() + "; Clavis starts with the file as it is and stores once the lock is free");
    }
    ReadResult read = Read();
    readIdentity_ = read.identity;
    switch (read.outcome) {
        case ReadOutcome::Absent:
            break;
        case ReadOutcome::Good:
            fileValues_ = std::move(read.values);
            break;
        case ReadOutcome::NotRegular:
            startupProblem_ = "settings file " + file_.string() + " " + read.problem +
                              "; Clavis starts from defaults and cannot store settings until it is a plain file";
            Log::Error(startupProblem_);
            warnedIdentity_ = read.identity;
            break;
        case ReadOutcome::Damaged: {
            if (!lock.Held()) {
                Log::Warning("settings file " + file_.string() + " " + read.problem + "; starting from defaults");
                warnedIdentity_ = read.identity;
                break;
            }
            auto aside = MoveAside(Target(), read.problem);
            if (aside)
                startupProblem_ = "settings file " + file_.string() + " " + read.problem +
                                  "; starting from defaults, the damaged file is kept as " + aside->string();
            else
                startupProblem_ = "settings file " + file_.string() + " " + read.problem + "; starting from defaults (could not move it aside)";
            Log::Warning(startupProblem_);
            readIdentity_.reset();
            break;
        }
    }
}

SettingsStore::~SettingsStore() { StopWatching(); }

Result<SettingsStore::Values> SettingsStore::Parse(std::string_view text) {
    if (text.size() > kMaxFileBytes) return Result<Values>::Error("file is too large");
    nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) return Result<Values>::Error("not valid JSON (truncated or damaged)");
    if (!root.is_object()) return Result<Values>::Error("not a JSON object of integers");
    Values values;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const auto& value = it.value();
        // One bad entry rejects the whole file. A number written 1.0 parses as a float and is
        // refused too.
        if (!value.is_number_integer()) return Result<Values>::Error("\"" + it.key() + "\" is not an integer");
        // An unsigned value beyond INT64_MAX would turn negative in the cast: 18446744073709551615
        // would become -1 and pass the range check. Clamped to INT64_MAX, it is rejected below.
        int64_t wide = value.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), uint64_t(INT64_MAX)))
                                                  : value.get<int64_t>();
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            return Result<Values>::Error("\"" + it.key() + "\" is out of the 32-bit integer range");
        values[it.key()] = static_cast<int>(wide);
    }
    return values;
}

// Follows links by hand to the name of the real file, so that replacing or moving it leaves the
// links alone. A dangling link yields the missing name it points to; the hop limit ends link
// cycles.
std::filesystem::path SettingsStore::Target() const {
    std::filesystem::path path = file_;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code error;
        std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) return path;
        // A relative link counts from the folder holding the link: /a/s.json pointing to
        // ../b/s.json gives /a/../b/s.json.
        path = link.is_absolute() ? link : FolderOf(path) / link;
    }
    return path;
}

SettingsStore::ReadResult SettingsStore::Read() const {
    ReadResult result;
    struct stat info {};
    // O_NONBLOCK: a FIFO or a device given as the settings file must not hang the program.
    int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return result;  // Absent: every key reads 0
    if (fd < 0) {
        result.outcome = ReadOutcome::Damaged;
        result.problem = "cannot be read: " + ErrnoText(errno);
        return result;
    }
    std::string text;
    if (::fstat(fd, &info) != 0) {
        result.outcome = ReadOutcome::Damaged;
        result.problem = "cannot be read: " + ErrnoText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.outcome = ReadOutcome::NotRegular;
        result.problem = S_ISDIR(info.st_mode)    ? "is a folder, not a file"
                         : S_ISFIFO(info.st_mode) ? "is a named pipe, not a regular file"
                                                  : "is a device or socket, not a regular file";
    } else if (static_cast<size_t>(info.st_size) > kMaxFileBytes) {
        result.outcome = ReadOutcome::Damaged;
        result.problem = "is too large (" + std::to_string(info.st_size) + " bytes)";
    } else {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                result.outcome = ReadOutcome::Damaged;
                result.problem = "cannot be read: " + ErrnoText(errno);
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
            if (text.size() > kMaxFileBytes) {
                result.outcome = ReadOutcome::Damaged;
                result.problem = "is too large";
                break;
            }
        }
    }
    ::close(fd);
    // File times tick coarsely (a few ms): a file changed in place within the same
    // tick keeps its times, so one this young has no identity and is read again at
    // the next look ("racy" file).
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    double age = double(now.tv_sec - info.st_mtim.tv_sec) + 1e-9 * double(now.tv_nsec - info.st_mtim.tv_nsec);
    if (age > 0.05) result.identity = IdentityOf<FileIdentity>(info);
    if (!result.problem.empty()) return result;

    auto parsed = Parse(text);
    if (!parsed) {
        result.outcome = ReadOutcome::Damaged;
        result.problem = parsed.Message();
        return result;
    }
    result.outcome = ReadOutcome::Good;
    result.values = std::move(*parsed);
    return result;
}

void SettingsStore::Reload(bool evenIfSame) {
    if (!evenIfSame && readIdentity_) {
        struct stat info {};
        if (::stat(file_.c_str(), &info) == 0 && *readIdentity_ == IdentityOf<FileIdentity>(info)) return;
    }
    ReadResult read = Read();
    readIdentity_ = read.identity;
    Values before = AllValues();
    switch (read.outcome) {
        case ReadOutcome::Absent:
            fileValues_.clear();
            break;
        case ReadOutcome::Good:
            fileValues_ = std::move(read.values);
            break;
        case ReadOutcome::NotRegular:
        case ReadOutcome::Damaged:
            // Damaged or replaced since start-up (another program wrote it): keep going
            // with what this process last saw; the next store moves a damaged file aside.
            if (!read.identity || !warnedIdentity_ || !(*warnedIdentity_ == *read.identity)) {
                Log::Warning("settings file " + file_.string() + " " + read.problem + "; using the values read before");
                warnedIdentity_ = read.identity;
            }
            return;
    }
    TellChanges(before);
}

int SettingsStore::GetInt(std::string_view key) const {
    CLAVIS_EXPECT_OWNER(owner_);
    int value = 0;
    if (auto it = pending_.find(key); it != pending_.end()) {
        value = it->second;
    } else if (auto found = fileValues_.find(key); found != fileValues_.end()) {
        value = found->second;
    }
    if (writeBack_) (*writeBack_)[std::string(key)] = value;
    return value;
}

bool SettingsStore::HasKey(std::string_view key) const { return pending_.count(key) || fileValues_.count(key); }

SettingsStore::Values SettingsStore::AllValues() const {
    Values values = fileValues_;
    for (const auto& [key, value] : pending_) values[key] = value;
    return values;
}

bool SettingsStore::Contains(const ChangedKeys& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void SettingsStore::TellChanges(const Values& before) {
    Values after = AllValues();
    ChangedKeys changed;
    auto valueIn = [](const Values& values, const std::string& key) {
        auto it = values.find(key);
        return it == values.end() ? 0 : it->second;
    };
    for (const auto& [key, value] : after)
        if (valueIn(before, key) != value) changed.push_back(key);
    for (const auto& [key, value] : before)
        if (!after.count(key) && value != 0) changed.push_back(key);
    if (changed.empty()) return;
    std::sort(changed.begin(), changed.end());
    changed_.Raise(changed);
}

bool SettingsStore::Watch(std::function<void()> wake) {
    CLAVIS_EXPECT_OWNER(owner_);
    StopWatching();
    watchState_->wake = std::move(wake);
    std::vector<SettingsWatcher::Watched> watched{{FolderOf(file_), file_.filename().string(), file_.filename().string() + ".lock"}};
    std::filesystem::path target = Target();
    if (target != file_) watched.push_back({FolderOf(target), target.filename().string(), ""});
    std::shared_ptr<WatchState> state = watchState_;
    auto fileChanged = [state] {
        state->touched.Raise();  // every time: a change after the wake may follow the main thread's read
        if (!state->fileChanged.exchange(true)) state->wake();
    };
    auto lockClosed = [state] {
        if (state->lockWanted.load() && !state->lockClosed.exchange(true)) state->wake();
    };
    watcher_ = std::make_unique<SettingsWatcher>(std::move(watched), fileChanged, lockClosed);
    if (!watcher_->Active()) {
        Log::Info("settings: " + watcher_->Problem() + "; changes by other programs are looked for once per frame");
        watcher_.reset();
        return false;
    }
    // Whatever changed before the watch began.
    Reload(false);
    return true;
}

void SettingsStore::StopWatching() {
    CLAVIS_EXPECT_OWNER(owner_);
    watcher_.reset();
    watchState_->fileChanged = false;
    watchState_->lockClosed = false;
}

bool SettingsStore::Watching() const { return watcher_ && watcher_->Active(); }

void SettingsStore::CheckForChanges() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (!Watching()) {
        Reload(false);
    } else if (watchState_->fileChanged.exchange(false)) {
        Reload(true);  // told it changed: read it even if its identity looks the same (a write within one clock tick)
    }
    if (watchState_->lockClosed.exchange(false) && !pending_.empty()) {
        Values before = AllValues();
        if (StorePending().Ok()) watchState_->lockWanted = false;
        TellChanges(before);
    }
}

Status SettingsStore::SetInt(std::string_view key, int value) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (writeBack_) {
        if (auto read = writeBack_->find(key); read != writeBack_->end()) {
            // Writing back a restored control: only a value the control changed (an
            // out-of-range value it clamped), and only over the value it was given.
            int before = read->second;
            if (value == before) return {};
            if (!pending_.count(key)) expected_[std::string(key)] = before;  // checked under the lock
        }
    }
    Values before = AllValues();
    pending_[std::string(key)] = value;
    Status stored = StorePending();
    TellChanges(before);
    return stored;
}

void SettingsStore::Store(std::string_view key, int value) {
    (void)SetInt(key, value);  // a failure is told and kept pending, see the header
}

Status SettingsStore::StorePending() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (pending_.empty()) return {};
    std::string keys;
    for (const auto& [key, value] : pending_) keys += (keys.empty() ? "\"" : ", \"") + key + "\"";

    // Once a wait ran out, the lock is only tried until a store gets it (the watcher
    // says when it is let go): the frame does not wait a second for every change.
    FileLock lock(file_, lockBusy_ ? std::chrono::milliseconds(0) : lockWait_.limit, lockWait_.giveUp);
    if (!lock.Held()) {
        if (lock.TimedOut()) {
            lockBusy_ = true;
            watchState_->lockWanted = true;
        }
        ReportFailure("could not store setting " + keys + " in " + file_.string() + ": " + lock.Problem());
        return Status::Error(lastFailure_);
    }
    lockBusy_ = false;
    watchState_->lockWanted = false;
    // Merge with what other copies of the program stored since we read the file.
    ReadResult read = Read();
    Values merged;
    switch (read.outcome) {
        case ReadOutcome::Absent:
            break;
        case ReadOutcome::Good:
            merged = read.values;
            break;
        case ReadOutcome::NotRegular:
            ReportFailure("could not store setting " + keys + ": the settings file " + file_.string() + " " + read.problem);
            return Status::Error(lastFailure_);
        case ReadOutcome::Damaged: {
            auto aside = MoveAside(Target(), read.problem);
            if (!aside) {
                ReportFailure("could not store setting " + keys + ": the settings file " + file_.string() + " " + read.problem +
                              " and cannot be moved aside");
                return Status::Error(lastFailure_);
            }
            Log::Warning("settings file " + file_.string() + " " + read.problem + "; the damaged file is kept as " + aside->string() +
                         ", the new one holds the values Clavis knew");
            merged = fileValues_;
            break;
        }
    }
    for (const auto& [key, before] : expected_) {
        auto it = merged.find(key);
        if ((it == merged.end() ? 0 : it->second) != before) pending_.erase(key);  // another copy stored since; its value stands
    }
    expected_.clear();
    if (pending_.empty()) {
        if (read.outcome == ReadOutcome::Good) fileValues_ = std::move(merged);
        return {};
    }
    for (const auto& [key, value] : pending_) merged[key] = value;
    if (Status written = WriteFile(merged); !written) {
        ReportFailure("could not store setting " + keys + " in " + file_.string() + ": " + written.Message());
        return Status::Error(lastFailure_);
    }
    pending_.clear();
    fileValues_ = std::move(merged);
    readIdentity_.reset();  // the file just written is young: the next look reads it
    if (!lastFailure_.empty()) {
        Log::Info("settings stored in " + file_.string() + " again");
        lastFailure_.clear();
    }
    return {};
}

void SettingsStore::ReportFailure(const std::string& message) {
    lastFailure_ = message;
    if (failureListener_)
        failureListener_(message);  // the listener shows it and logs it
    else
        Log::Warning(message);
}

// Expects the resolved target, so a link at file_ stays in place. The first name tried ends in
// .corrupt- and the time in milliseconds, later ones add -1, -2 and so on; nullopt means that
// nothing was moved.
std::optional<std::filesystem::path> SettingsStore::MoveAside(const std::filesystem::path& target, const std::string&) const {
    std::filesystem::path aside = target.string() + ".corrupt-" + Timestamp();
    // link + unlink never replaces an earlier damaged copy of the same millisecond.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = attempt == 0 ? aside : std::filesystem::path(aside.string() + "-" + std::to_string(attempt));
        if (::link(target.c_str(), candidate.c_str()) == 0) {
            ::unlink(target.c_str());
            return candidate;
        }
        if (errno != EEXIST) {
            // A filesystem without hard links: fall back to a rename onto a free name.
            struct stat info {};
            // rename replaces an existing name, so lstat first checks that it is free.
            if (::lstat(candidate.c_str(), &info) != 0 && ::rename(target.c_str(), candidate.c_str()) == 0) return candidate;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void SettingsStore::RemoveStaleTemporaryFiles() const {
    // Called under the lock. Every writer creates and renames its temporary file
    // while holding the lock, so any temporary file seen now was left by a copy
    // that was killed mid-store.
    std::string prefix = TemporaryPrefix(file_);
    // WriteFile works beside the target, while the folder of file_ may hold leftovers from when it
    // was no link. Without a link the two are equal and the second pass is skipped.
    std::filesystem::path folders[2] = {FolderOf(file_), FolderOf(Target())};
    std::string prefixes[2] = {prefix, TemporaryPrefix(Target())};
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && folders[1] == folders[0] && prefixes[1] == prefixes[0]) break;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folders[i], error)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefixes[i], 0) == 0) ::unlink(entry.path().c_str());  // a link is removed, never followed
        }
    }
}

Status SettingsStore::WriteFile(const Values& values) const {
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [key, value] : values) root[key] = value;
    std::string text = root.dump(2) + "\n";

    // The new file goes beside the real file, so that a settings.json that is a
    // link stays a link and the rename stays within one filesystem.
    std::filesystem::path target = Target();
    // A new file gets 0644; an existing one passes its permission bits on to its replacement.
    mode_t mode = 0644;
    if (struct stat info {}; ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) mode = info.st_mode & 07777;

    std::random_device random;
    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name already in use, so a clash draws a new random suffix; any other error
    // ends the attempts.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%d-%08x", int(::getpid()), unsigned(random()));
        temp = (FolderOf(target) / (TemporaryPrefix(target) + suffix)).string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Status::Error("cannot create " + temp + ": " + ErrnoText(errno));
    // fchmod sets the exact mode, unaffected by the umask. fsync comes before the rename so that
    // the data is on disk before the real name points at it.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Status::Error("cannot write " + temp + ": " + ErrnoText(savedErrno));
    }
    // rename swaps the file in one step: a reader opening the path gets the old content or the
    // new, not a mixture.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        savedErrno = errno;
        ::unlink(temp.c_str());
        return Status::Error("cannot replace " + target.string() + ": " + ErrnoText(savedErrno));
    }
    // The rename itself is recorded in the folder, which needs its own fsync to survive a power
    // loss. Errors are ignored, as the new file is already in place.
    int dirFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

}  // namespace clavis

#include "engine/storage/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/core/HomeFolder.h"
#include "engine/core/Log.h"

namespace clavis {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Holds an exclusive lock on "<file>.lock" for its lifetime (advisory, between
// copies of the program). The lock file is never opened through a link.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        std::string lockPath = file.string() + ".lock";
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
            ::close(fd_);
            fd_ = -1;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    const std::string& Problem() const { return problem_; }

private:
    int fd_ = -1;
    std::string problem_;
};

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

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code error;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), error);
    FileLock lock(file_);
    if (lock.Held()) RemoveStaleTemporaryFiles();
    ReadResult read = Read();
    switch (read.outcome) {
        case ReadOutcome::Absent:
        case ReadOutcome::Good:
            break;
        case ReadOutcome::NotRegular:
            startupProblem_ = "settings file " + file_.string() + " " + read.problem +
                              "; Clavis starts from defaults and cannot store settings until it is a plain file";
            Log::Error(startupProblem_);
            break;
        case ReadOutcome::Damaged: {
            if (!lock.Held()) {
                Log::Warning("settings file " + file_.string() + " " + read.problem + "; starting from defaults");
                break;
            }
            auto aside = MoveAside(Target(), read.problem);
            if (aside)
                startupProblem_ = "settings file " + file_.string() + " " + read.problem +
                                  "; starting from defaults, the damaged file is kept as " + aside->string();
            else
                startupProblem_ = "settings file " + file_.string() + " " + read.problem + "; starting from defaults (could not move it aside)";
            Log::Warning(startupProblem_);
            cachedIdentity_.reset();
            warnedIdentity_.reset();
            break;
        }
    }
}

Result<SettingsStore::Values> SettingsStore::Parse(std::string_view text) {
    if (text.size() > kMaxFileBytes) return Result<Values>::Error("file is too large");
    nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) return Result<Values>::Error("not valid JSON (truncated or damaged)");
    if (!root.is_object()) return Result<Values>::Error("not a JSON object of integers");
    Values values;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const auto& value = it.value();
        if (!value.is_number_integer()) return Result<Values>::Error("\"" + it.key() + "\" is not an integer");
        int64_t wide = value.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), uint64_t(INT64_MAX)))
                                                  : value.get<int64_t>();
        if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            return Result<Values>::Error("\"" + it.key() + "\" is out of the 32-bit integer range");
        values[it.key()] = static_cast<int>(wide);
    }
    return values;
}

std::filesystem::path SettingsStore::Target() const {
    std::filesystem::path path = file_;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code error;
        std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = link.is_absolute() ? link : FolderOf(path) / link;
    }
    return path;
}

SettingsStore::ReadResult SettingsStore::Read() const {
    ReadResult result;
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            cachedIdentity_.reset();
            return result;  // Absent: every key reads 0
        }
        result.outcome = ReadOutcome::Damaged;
        result.problem = "cannot be read: " + ErrnoText(errno);
        return result;
    }
    if (cachedIdentity_ && *cachedIdentity_ == IdentityOf<FileIdentity>(info)) {
        result.outcome = ReadOutcome::Good;
        result.values = cachedValues_;
        return result;
    }

    // O_NONBLOCK: a FIFO or a device given as the settings file must not hang the program.
    int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    if (!result.problem.empty()) return result;

    auto parsed = Parse(text);
    if (!parsed) {
        result.outcome = ReadOutcome::Damaged;
        result.problem = parsed.Message();
        return result;
    }
    result.outcome = ReadOutcome::Good;
    result.values = std::move(*parsed);
    // File times tick coarsely (a few ms): a file changed in place within the same
    // tick keeps its times, so one this young is read again next time ("racy" file).
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    double age = double(now.tv_sec - info.st_mtim.tv_sec) + 1e-9 * double(now.tv_nsec - info.st_mtim.tv_nsec);
    if (age > 0.05) {
        cachedIdentity_ = IdentityOf<FileIdentity>(info);
    } else {
        cachedIdentity_.reset();
    }
    cachedValues_ = result.values;
    known_ = result.values;
    return result;
}

const SettingsStore::Values& SettingsStore::CurrentFileValues() const {
    static const Values kNone;
    ReadResult read = Read();
    switch (read.outcome) {
        case ReadOutcome::Absent:
            return kNone;
        case ReadOutcome::Good:
            return cachedValues_;
        case ReadOutcome::NotRegular:
        case ReadOutcome::Damaged:
            break;
    }
    // Damaged or replaced since start-up (another program wrote it): keep going with
    // what this process last saw; the next store moves a damaged file aside.
    struct stat info {};
    std::optional<FileIdentity> identity;
    if (::stat(file_.c_str(), &info) == 0) identity = IdentityOf<FileIdentity>(info);
    if (!warnedIdentity_ || !identity || !(*warnedIdentity_ == *identity)) {
        Log::Warning("settings file " + file_.string() + " " + read.problem + "; using the values read before");
        warnedIdentity_ = identity;
    }
    return known_;
}

int SettingsStore::GetInt(std::string_view key) const {
    int value = 0;
    if (auto it = pending_.find(key); it != pending_.end()) {
        value = it->second;
    } else {
        const Values& values = CurrentFileValues();
        if (auto found = values.find(key); found != values.end()) value = found->second;
    }
    if (writeBack_) (*writeBack_)[std::string(key)] = value;
    return value;
}

bool SettingsStore::HasKey(std::string_view key) const {
    if (pending_.count(key)) return true;
    return CurrentFileValues().count(key) > 0;
}

SettingsStore::Values SettingsStore::AllValues() const {
    Values values = CurrentFileValues();
    for (const auto& [key, value] : pending_) values[key] = value;
    return values;
}

Status SettingsStore::SetInt(std::string_view key, int value) {
    if (writeBack_) {
        if (auto read = writeBack_->find(key); read != writeBack_->end()) {
            // Writing back a restored control: only a value the control changed (an
            // out-of-range value it clamped), and only over the value it was given.
            int before = read->second;
            if (value == before) return {};
            if (!pending_.count(key)) expected_[std::string(key)] = before;  // checked under the lock
        }
    }
    pending_[std::string(key)] = value;
    return StorePending();
}

Status SettingsStore::StorePending() {
    if (pending_.empty()) return {};
    std::string keys;
    for (const auto& [key, value] : pending_) keys += (keys.empty() ? "\"" : ", \"") + key + "\"";

    FileLock lock(file_);
    if (!lock.Held()) {
        ReportFailure("could not store setting " + keys + " in " + file_.string() + ": " + lock.Problem());
        return Status::Error(lastFailure_);
    }
    // Merge with what other copies of the program stored since we read the file.
    cachedIdentity_.reset();  // under the lock, read the file itself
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
            merged = known_;
            break;
        }
    }
    for (const auto& [key, before] : expected_) {
        auto it = merged.find(key);
        if ((it == merged.end() ? 0 : it->second) != before) pending_.erase(key);  // another copy stored since; its value stands
    }
    expected_.clear();
    if (pending_.empty()) return {};
    for (const auto& [key, value] : pending_) merged[key] = value;
    if (Status written = WriteFile(merged); !written) {
        ReportFailure("could not store setting " + keys + " in " + file_.string() + ": " + written.Message());
        return Status::Error(lastFailure_);
    }
    pending_.clear();
    known_ = std::move(merged);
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
    mode_t mode = 0644;
    if (struct stat info {}; ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) mode = info.st_mode & 07777;

    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%d-%08x", int(::getpid()), unsigned(random()));
        temp = (FolderOf(target) / (TemporaryPrefix(target) + suffix)).string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Status::Error("cannot create " + temp + ": " + ErrnoText(errno));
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
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        savedErrno = errno;
        ::unlink(temp.c_str());
        return Status::Error("cannot replace " + target.string() + ": " + ErrnoText(savedErrno));
    }
    int dirFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

}  // namespace clavis

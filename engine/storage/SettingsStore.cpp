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

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace clavis {

namespace {

// Holds an exclusive lock on "<file>.lock" for its lifetime (advisory, between copies of the program).
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        std::string lockPath = file.string() + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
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

}  // namespace

std::filesystem::path SettingsStore::DefaultPath() {
    if (const char* explicitPath = std::getenv("CLAVIS_SETTINGS"); explicitPath && *explicitPath) return explicitPath;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "clavis" / "settings.json";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "clavis" / "settings.json";
    return std::filesystem::path("clavis-settings.json");
}

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

Result<std::map<std::string, int, std::less<>>> SettingsStore::Parse(std::string_view text) {
    using Values = std::map<std::string, int, std::less<>>;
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

std::optional<std::map<std::string, int, std::less<>>> SettingsStore::ReadFromDisk(bool quarantineDamaged) {
    std::error_code error;
    if (!std::filesystem::exists(file_, error)) return std::map<std::string, int, std::less<>>{};

    std::string problem;
    std::string text;
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("cannot be read: ") + std::strerror(errno);
    } else {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) > kMaxFileBytes) {
            problem = "is too large (" + std::to_string(info.st_size) + " bytes)";
        } else {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
                if (n < 0) {
                    if (errno == EINTR) continue;
                    problem = std::string("cannot be read: ") + std::strerror(errno);
                    break;
                }
                text.append(buffer, static_cast<size_t>(n));
                if (text.size() > kMaxFileBytes) { problem = "is too large"; break; }
            }
        }
        ::close(fd);
    }
    if (problem.empty()) {
        auto parsed = Parse(text);
        if (parsed) return std::move(*parsed);
        problem = parsed.Message();
    }

    if (!quarantineDamaged) return std::nullopt;
    std::filesystem::path aside = file_.string() + ".corrupt-" + Timestamp();
    std::filesystem::rename(file_, aside, error);
    if (error)
        Log::Warning("settings file " + file_.string() + " " + problem + "; starting from defaults (could not move it aside: " +
                     error.message() + ")");
    else
        Log::Warning("settings file " + file_.string() + " " + problem + "; starting from defaults, the damaged file is kept as " +
                     aside.string());
    return std::map<std::string, int, std::less<>>{};
}

void SettingsStore::Load() {
    std::error_code error;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), error);
    FileLock lock(file_);
    values_ = ReadFromDisk(true).value_or(std::map<std::string, int, std::less<>>{});
}

int SettingsStore::GetInt(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

bool SettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

Status SettingsStore::SetInt(std::string_view key, int value) {
    values_[std::string(key)] = value;
    FileLock lock(file_);
    // Merge with what other copies of the program stored since we read the file.
    auto onDisk = ReadFromDisk(true).value_or(std::map<std::string, int, std::less<>>{});
    onDisk[std::string(key)] = value;
    Status status = WriteToDisk(onDisk);
    if (!status) {
        Log::Warning("could not store setting \"" + std::string(key) + "\" in " + file_.string() + ": " + status.Message());
        return status;
    }
    for (auto& [k, v] : onDisk) values_[k] = v;
    return {};
}

Status SettingsStore::WriteToDisk(const std::map<std::string, int, std::less<>>& values) {
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [key, value] : values) root[key] = value;
    std::string text = root.dump(2) + "\n";

    std::string temp = file_.string() + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Status::Error(std::string("cannot create ") + temp + ": " + std::strerror(errno));
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.c_str());
        return Status::Error(std::string("cannot write ") + temp + ": " + std::strerror(savedErrno));
    }
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
        savedErrno = errno;
        ::unlink(temp.c_str());
        return Status::Error(std::string("cannot replace ") + file_.string() + ": " + std::strerror(savedErrno));
    }
    std::string folder = file_.has_parent_path() ? file_.parent_path().string() : std::string(".");
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

}  // namespace clavis

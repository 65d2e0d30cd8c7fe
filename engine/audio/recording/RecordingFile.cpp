#include "engine/audio/recording/RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace clavis::audio {

namespace {

// A file on disk, through the descriptor that created it.
class DescriptorFile final : public RecordingFile {
public:
    DescriptorFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~DescriptorFile() override { ::close(fd_); }

    Status WriteAt(uint64_t offset, const void* data, size_t size) override {
        const uint64_t before = length_;
        const auto* bytes = static_cast<const char*>(data);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : ENOSPC;
                // Take back what part of this write landed beyond the old end (if that
                // fails too, the part lies past every length field written so far).
                if (offset + done > before) {
                    const int cut = ::ftruncate(fd_, static_cast<off_t>(before));
                    (void)cut;
                }
                return Status::Error(name_ + ": " + std::strerror(error));
            }
            done += static_cast<size_t>(n);
        }
        length_ = std::max(length_, offset + size);
        return {};
    }

    size_t ReadAt(uint64_t offset, void* data, size_t size) override {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd_, static_cast<char*>(data) + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    Status Truncate(uint64_t length) override {
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return Status::Error(name_ + ": " + std::strerror(errno));
        length_ = length;
        return {};
    }

    uint64_t Length() const override { return length_; }
    const std::string& Name() const override { return name_; }

private:
    int fd_;
    std::string name_;
    uint64_t length_ = 0;  // new files start empty, and only this object writes them
};

}  // namespace

Result<std::unique_ptr<RecordingFile>> RecordingFile::CreateNew(const std::string& path) {
    using R = Result<std::unique_ptr<RecordingFile>>;
    // O_EXCL with O_CREAT never follows a symbolic link, even a dangling one.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return R::Error(path + ": the file exists already (a recording never writes over one)");
        return R::Error(path + ": cannot create the file (" + std::strerror(errno) + ")");
    }
    return std::unique_ptr<RecordingFile>(std::make_unique<DescriptorFile>(fd, path));
}

}  // namespace clavis::audio

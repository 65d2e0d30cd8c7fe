/*
 * Reads a file into a string through POSIX calls: it opens the file, checks type and size on the
 * open descriptor, then reads until the size reported by fstat is filled. Failures return an error
 * naming the file, with an opened descriptor closed first.
 */
#include "engine/core/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace clavis {

Result<std::string> ReadTextFile(const std::filesystem::path& file, size_t maxBytes) {
    using R = Result<std::string>;
    // Non-blocking, so that a named pipe in the file's place cannot stall the caller.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return R::Error(file.string() + ": cannot open: " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return R::Error(file.string() + ": cannot read: not a regular file");
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        ::close(fd);
        return R::Error(file.string() + ": file is too large (" + std::to_string(info.st_size) + " bytes)");
    }
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        // A signal interrupted the call before it read anything, so it is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Taken before close, which may overwrite errno.
            std::string why = std::strerror(errno);
            ::close(fd);
            return R::Error(file.string() + ": cannot read: " + why);
        }
        if (n == 0) break;  // it shrank meanwhile
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // Drops the zero padding that remains when the file ended early.
    text.resize(done);
    return text;
}

}  // namespace clavis

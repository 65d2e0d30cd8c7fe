/*
 * Supplies script lines in two ways: ScriptInputReader reads a descriptor on its own thread and
 * hands over batches, while ScriptFileReader reads a file on the caller's thread, one line per
 * Next. In the first, Read collects complete lines in lines_ under mutex_ and wakes the main
 * thread; Take empties them and lets a paused reader go on. Both hold a line to kMaxLineBytes, and
 * an error text tells a failed read from a normal end.
 */
#include "engine/platform/ScriptInputReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/MainThreadQueue.h"

namespace clavis {

ScriptInputReader::ScriptInputReader(int fd, MainThreadQueue& wake) : fd_(fd), wake_(wake) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    // Without this descriptor the thread could not be woken from poll, so none is started; the
    // first Take reports closed with the error.
    if (stopFd_ < 0) {
        closed_ = true;
        error_ = std::string("cannot read the script: ") + std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { Read(); });
}

// The thread may be waiting on taken_ or in poll, so it gets both the flag and a write to stopFd_;
// either alone could leave join waiting for good.
ScriptInputReader::~ScriptInputReader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    taken_.notify_all();
    if (thread_.joinable()) {
        uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
        }
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
}

ScriptInputReader::Batch ScriptInputReader::Take() {
    Batch batch;
    {
        // Lines, end and error are taken under one lock, so a batch marked closed holds the last
        // lines.
        std::lock_guard lock(mutex_);
        batch.lines.swap(lines_);
        bufferedBytes_ = 0;
        batch.closed = closed_;
        batch.error = error_;
    }
    taken_.notify_all();
    return batch;
}

void ScriptInputReader::Finish(std::string error) {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        error_ = std::move(error);
    }
    wake_.Wake();
}

std::string ScriptInputReader::LineTooLong() {
    return "the line is longer than " + std::to_string(kMaxLineBytes >> 20) + " MB; nothing more is read";
}

void ScriptInputReader::Read() {
    std::string partial;
    std::vector<char> buffer(size_t{64} << 10);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Pauses while the runner is behind. The limit is checked before a read, so the lines
            // from one more read can go beyond it.
            taken_.wait(lock, [this] { return stopping_ || bufferedBytes_ < kMaxBufferedBytes; });
            if (stopping_) return;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return Finish(std::string("cannot read the script: ") + std::strerror(errno));
        }
        if (fds[1].revents) return;
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Finish(std::string("cannot read the script: ") + std::strerror(errno));
        }
        if (n == 0) {
            // A last line without a newline still counts.
            if (!partial.empty()) {
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(partial));
            }
            return Finish({});
        }
        std::vector<std::string> complete;
        size_t start = 0;
        bool tooLong = false;
        // The extra step at i == n saves the unfinished tail: of "ab\ncd", ab is complete and cd
        // waits in partial for the next read.
        for (size_t i = 0; i <= static_cast<size_t>(n); ++i) {
            bool end = i == static_cast<size_t>(n);
            if (!end && buffer[i] != '\n') continue;
            if (partial.size() + (i - start) > kMaxLineBytes) {
                tooLong = true;
                break;
            }
            partial.append(buffer.data() + start, i - start);
            if (end) break;
            complete.push_back(std::move(partial));
            partial.clear();
            start = i + 1;
        }
        if (!complete.empty()) {
            {
                std::lock_guard lock(mutex_);
                for (auto& line : complete) {
                    // The added 1 stands for the newline, so blank lines count towards the limit
                    // too.
                    bufferedBytes_ += line.size() + 1;
                    lines_.push_back(std::move(line));
                }
            }
            wake_.Wake();
        }
        // The lines before the long one run first; the runner numbers it after them.
        if (tooLong) return Finish(LineTooLong());
    }
}

ScriptFileReader::ScriptFileReader(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) error_ = std::strerror(errno);
}

ScriptFileReader::~ScriptFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

ScriptInputReader::LineRead ScriptFileReader::Next(std::string& line) {
    line.clear();
    // Becomes true once there is a byte for this line, so a last line without a newline is
    // returned before End, while a file ending in a newline gives no extra empty line.
    bool any = false;
    for (;;) {
        if (at_ == end_) {
            if (ended_ || fd_ < 0) return any ? ScriptInputReader::LineRead::Line : ScriptInputReader::LineRead::End;
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = std::string("cannot read the script: ") + std::strerror(errno);
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            at_ = 0;
            end_ = static_cast<size_t>(n);
        }
        any = true;
        const char* from = buffer_.data() + at_;
        const char* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - at_));
        size_t length = newline ? static_cast<size_t>(newline - from) : end_ - at_;
        // The position stays inside the long line, and another call would take the rest for a new
        // line, so the caller has to stop here.
        if (line.size() + length > ScriptInputReader::kMaxLineBytes) return ScriptInputReader::LineRead::TooLong;
        line.append(from, length);
        at_ += length;
        if (newline) {
            ++at_;
            return ScriptInputReader::LineRead::Line;
        }
    }
}

}  // namespace clavis

#include "engine/platform/ScriptInputReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/MainThreadQueue.h"

namespace clavis {

ScriptInputReader::ScriptInputReader(int fd, MainThreadQueue& wake) : fd_(fd), wake_(wake) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        closed_ = true;
        error_ = std::string("cannot read the script: ") + std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { Read(); });
}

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

ScriptInputReader::LineRead ScriptInputReader::ReadLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* source = in.rdbuf();
    if (!source || !in.good()) return LineRead::End;
    bool any = false;
    for (;;) {
        int c = source->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return any ? LineRead::Line : LineRead::End;
        }
        any = true;
        if (c == '\n') return LineRead::Line;
        if (line.size() == kMaxLineBytes) return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
}

void ScriptInputReader::Read() {
    std::string partial;
    std::vector<char> buffer(size_t{64} << 10);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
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
            if (!partial.empty()) {
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(partial));
            }
            return Finish({});
        }
        std::vector<std::string> complete;
        size_t start = 0;
        bool tooLong = false;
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

}  // namespace clavis

#include "engine/core/Log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include "engine/core/ThreadRules.h"

namespace clavis::Log {

namespace {
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

// Standard error, written so that the writer never waits for a reader. A pipe (or
// a socket) that nobody empties would otherwise stop the main thread in the write:
// a pipe is written through a description of its own opened non-blocking (the
// program's fd 2 stays as its parent made it), a socket with MSG_DONTWAIT. A line
// that does not fit is dropped and counted, and the count goes out ahead of the
// next line that fits. A terminal or a file is written as it always was.
class Sink {
public:
    void Write(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (dropped_ > 0) {
            const std::string note = std::string(cut_ ? " [cut]\n" : "") + "[warning] log: " + std::to_string(dropped_) +
                                     " lines dropped (standard error was full: nobody read it)\n";
            if (Put(note) != Outcome::Whole) {
                ++dropped_;
                return;
            }
            dropped_ = 0;
            cut_ = false;
        }
        switch (Put(line)) {
            case Outcome::Whole: break;
            case Outcome::None: ++dropped_; break;
            case Outcome::Part:  // a line longer than the pipe takes at once
                ++dropped_;
                cut_ = true;
                break;
        }
    }

private:
    enum class Outcome { Whole, Part, None };

    Outcome Put(const std::string& text) {
        struct stat info {};
        if (fstat(STDERR_FILENO, &info) != 0) return Outcome::None;
        ssize_t wrote = 0;
        if (S_ISSOCK(info.st_mode)) {
            wrote = send(STDERR_FILENO, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        } else if (S_ISFIFO(info.st_mode)) {
            if (!OpenPipe(info)) return Outcome::None;
            wrote = write(pipe_, text.data(), text.size());
        } else {
            // One write per line so that lines from several threads never interleave.
            wrote = write(STDERR_FILENO, text.data(), text.size());
        }
        if (wrote == static_cast<ssize_t>(text.size())) return Outcome::Whole;
        return wrote > 0 ? Outcome::Part : Outcome::None;
    }

    // The non-blocking description of the pipe fd 2 is now (tests and shells may
    // point fd 2 elsewhere meanwhile).
    bool OpenPipe(const struct stat& info) {
        if (pipe_ >= 0 && info.st_dev == pipeDev_ && info.st_ino == pipeIno_) return true;
        if (pipe_ >= 0) close(pipe_);
        pipe_ = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        pipeDev_ = info.st_dev;
        pipeIno_ = info.st_ino;
        return pipe_ >= 0;
    }

    std::mutex mutex_;
    int pipe_ = -1;
    dev_t pipeDev_ = 0;
    ino_t pipeIno_ = 0;
    size_t dropped_ = 0;
    bool cut_ = false;  // the last line went out in part
};

Sink& StandardError() {
    static Sink sink;  // the process's one standard error
    return sink;
}
}  // namespace

void Write(LogLevel level, std::string_view text) {
    CLAVIS_EXPECT_NOT_AUDIO();
    std::string line = "[";
    line += LevelName(level);
    line += "] ";
    // Text from outside (device names, file contents) may hold control bytes: a NUL
    // would cut the line, an escape sequence would reach the terminal.
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 15];
        } else {
            line += c;
        }
    }
    line += '\n';
    StandardError().Write(line);
}

}  // namespace clavis::Log

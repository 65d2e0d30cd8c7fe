#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clavis {

class MainThreadQueue;

// Reads script lines from a file descriptor (standard input for `--script -`) on a
// thread of its own, so that the main thread keeps running posted work (MIDI
// events, finished loads, a quit signal) while the driving program is quiet.
//
// The thread touches only this object and the queue's Wake; the destructor stops
// and joins it, even while it waits in a read, so it never outlives the engine.
// Memory is bounded: the thread stops reading while kMaxBufferedBytes wait to be
// taken, and a line longer than kMaxLineBytes ends the input with an error.
class ScriptInputReader {
public:
    // The longest script line, without its "\n": room for about 350,000 MIDI bytes
    // in one "midi" command; a runner takes a few times a line's size to run it.
    static constexpr size_t kMaxLineBytes = size_t{1} << 20;
    static constexpr size_t kMaxBufferedBytes = size_t{1} << 20;
    // Why a line was refused, as the runner reports it after the line's number.
    static std::string LineTooLong();

    enum class LineRead { Line, End, TooLong };

    ScriptInputReader(int fd, MainThreadQueue& wake);
    ~ScriptInputReader();
    ScriptInputReader(const ScriptInputReader&) = delete;
    ScriptInputReader& operator=(const ScriptInputReader&) = delete;

    struct Batch {
        std::vector<std::string> lines;
        bool closed = false;  // the input ended (after these lines)
        std::string error;    // why it ended, if not at its end
    };
    // Main thread: the lines read since the last call.
    Batch Take();

private:
    void Read();
    void Finish(std::string error);

    const int fd_;
    MainThreadQueue& wake_;
    int stopFd_ = -1;
    std::mutex mutex_;
    std::condition_variable taken_;
    std::vector<std::string> lines_;
    size_t bufferedBytes_ = 0;
    bool closed_ = false;
    bool stopping_ = false;
    std::string error_;
    std::thread thread_;
};

// The lines of a script file, read on the caller's thread through a descriptor of
// its own (close-on-exec: a program started meanwhile does not get it), each held
// to ScriptInputReader::kMaxLineBytes: Next gives End when nothing is left, and
// TooLong as soon as a line outgrows the limit (nothing more of it is read, so
// /dev/zero costs no memory).
class ScriptFileReader {
public:
    explicit ScriptFileReader(const std::string& path);
    ~ScriptFileReader();
    ScriptFileReader(const ScriptFileReader&) = delete;
    ScriptFileReader& operator=(const ScriptFileReader&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Why the file could not be opened or read, or "".
    const std::string& Error() const { return error_; }
    ScriptInputReader::LineRead Next(std::string& line);

private:
    int fd_ = -1;
    std::vector<char> buffer_ = std::vector<char>(size_t{64} << 10);
    size_t at_ = 0, end_ = 0;
    bool ended_ = false;
    std::string error_;
};

}  // namespace clavis

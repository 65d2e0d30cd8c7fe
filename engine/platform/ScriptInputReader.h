#pragma once
#include <condition_variable>
#include <cstddef>
#include <istream>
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

    // One line of a script file (a stream read on the caller's thread), held to the
    // same limit: End when nothing is left, TooLong as soon as the line outgrows
    // kMaxLineBytes (nothing more of it is read, so /dev/zero costs no memory).
    enum class LineRead { Line, End, TooLong };
    static LineRead ReadLine(std::istream& in, std::string& line);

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

}  // namespace clavis

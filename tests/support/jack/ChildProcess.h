#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clavis::test {

// A program run beside the test (Clavis itself, a synthesizer, an X server), its
// standard output and error going to a log file. Stopped by its process id only;
// the destructor kills it if it still runs.
class ChildProcess {
public:
    // `environment`: "NAME=value" entries added to (or replacing those of) this process's.
    ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment, std::filesystem::path log);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit code, or minus the signal that ended it; empty while it runs.
    std::optional<int> ExitStatus() const { return status_; }

    void Signal(int signal);
    // Waits up to `timeout` for the end; the exit status, or empty on a time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL when it has not ended within `grace`.
    std::optional<int> Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    std::string Log() const;
    // Processor time used so far (user + system), from /proc; negative when unknown.
    double CpuSeconds() const;

private:
    bool Reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path log_;
};

// Finds an executable on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace clavis::test

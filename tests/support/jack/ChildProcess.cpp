/*
 * Spawns a program with its output sent to a log, then follows it by process id. Reap is the one
 * place that collects the end of the process and fills `status_`; Running, Wait, Stop and the
 * destructor go through it. Once `status_` is set the id is no longer signalled or waited for,
 * because the system may give it to another process.
 */
#include "tests/support/jack/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace clavis::test {

// Gives the full path that the constructor's argv[0] needs, since posix_spawn does not search
// PATH. Earlier folders win, and fixed folders stand in when PATH is unset.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/usr/local/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment,
                           std::filesystem::path log)
    : log_(std::move(log)) {
    if (argv.empty()) return;
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        // Names are compared up to the '=', so "DISPLAY=:5" drops an inherited "DISPLAY=:0" and
        // the child sees one value instead of two.
        for (const auto& extra : environment) replaced |= extra.substr(0, extra.find('=')) == name;
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), environment.begin(), environment.end());

    // These arrays point into the strings of `argv` and `env`, which must not change or go away
    // before posix_spawn returns. Both lists end with a null pointer, as exec requires.
    std::vector<char*> args, envp;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the log is opened on descriptor 1. Sharing that open file gives both streams one
    // write position, so they do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // On failure `pid_` stays -1, which the other methods take as never started.
    if (!failed) pid_ = pid;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
}

// True when there is nothing left to wait for: the child never started, was collected before, or
// is collected now. Without `block` it returns at once.
bool ChildProcess::Reap(bool block) {
    if (pid_ <= 0 || status_) return true;
    int raw = 0;
    pid_t done = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
    if (done != pid_) return false;
    // Exit code 3 gives 3, while an end by SIGKILL gives -9, so the sign tells the two apart.
    status_ = WIFSIGNALED(raw) ? -WTERMSIG(raw) : (WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
    return true;
}

bool ChildProcess::Running() { return pid_ > 0 && !Reap(false); }

void ChildProcess::Signal(int signal) {
    // Running collects a child that has ended. One that ends just after this check remains a
    // zombie and keeps its id, so the signal cannot reach a stranger.
    if (Running()) ::kill(pid_, signal);
}

// Polls every 10 ms and looks before checking the deadline, so a zero timeout still notices a
// child that has ended. A child that never started gives an empty result at once.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

std::optional<int> ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return std::nullopt;
    Signal(SIGTERM);
    if (auto status = Wait(grace)) return status;
    ::kill(pid_, SIGKILL);
    Reap(true);
    return status_;
}

std::string ChildProcess::Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double ChildProcess::CpuSeconds() const {
    if (pid_ <= 0 || status_) return -1;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces; the fields after it are plain.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // Skips ") ", so the first field read is number 3, the process state. Fields 14 and 15 are
    // user and system time in clock ticks: 150 and 50 at 100 ticks a second make 2.0 s.
    std::stringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
        if (i == 15) break;
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace clavis::test

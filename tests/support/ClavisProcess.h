/*
 * Starts the clavis binary for tests in three ways: through a shell until it ends, as a forked
 * child fed by a pipe, and by posix_spawn for callers that keep only the process id. Each way
 * finds the program through ClavisBinary and selects SDL's dummy video and audio drivers, so
 * neither a display nor a sound device is needed. RunScript writes its script into the test's
 * TempDir and hands over to RunClavis, which collects the output from a file there. A LiveClavis
 * owns its child and the write end of the pipe; a process from SpawnClavis belongs to the caller,
 * who reaps it with WaitForExit.
 */
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/TempDir.h"

extern char** environ;

namespace clavis::test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string ClavisBinary() {
    if (const char* binary = std::getenv("CLAVIS_BINARY")) return binary;
#ifdef CLAVIS_BINARY_PATH
    return CLAVIS_BINARY_PATH;
#else
    // A bare name is looked up on PATH only by the shell in RunClavis; execv and posix_spawn take
    // it relative to the working directory.
    return "clavis";
#endif
}

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// Runs clavis with arguments to its end; the script text goes to a file.
inline RunResult RunClavis(const std::vector<std::string>& args, const TempDir& dir) {
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + ClavisBinary() + "'";
    // The quotes keep spaces and shell characters literal, so an argument must not contain a
    // single quote itself.
    for (const auto& arg : args) command += " '" + arg + "'";
    // Standard output is redirected first, so that 2>&1 sends standard error to the same file.
    command += " > '" + (dir / "output.txt").string() + "' 2>&1";
    int status = std::system(command.c_str());
    RunResult result;
    // std::system returns a wait status, not an exit code, so it has to be unpacked.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadFile(dir / "output.txt");
    return result;
}

inline RunResult RunScript(const std::string& script, const TempDir& dir, std::vector<std::string> extraArgs = {}) {
    // The temporary stream closes at the end of this statement, so the whole script is on disk
    // before clavis starts.
    std::ofstream(dir / "script.txt") << script;
    std::vector<std::string> args = {"--headless", "--script", (dir / "script.txt").string(), "--settings", (dir / "settings.json").string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return RunClavis(args, dir);
}

// A clavis reading its script from a pipe, so a test can signal or kill it mid-run.
class LiveClavis {
public:
    LiveClavis(const TempDir& dir, std::vector<std::string> extraArgs = {}) {
        int toChild[2];
        if (::pipe(toChild) != 0) return;
        pid_ = ::fork();
        // The child closes its copy of the write end, since while that stays open its standard
        // input never reaches end of file.
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::close(toChild[1]);
            std::string log = (dir / "live-output.txt").string();
            // Both outputs are duplicates of one descriptor and share its file offset, so neither
            // overwrites the other.
            int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::string binary = ClavisBinary(), settings = (dir / "settings.json").string();
            std::vector<std::string> args = {binary, "--headless", "--script", "-", "--settings", settings};
            args.insert(args.end(), extraArgs.begin(), extraArgs.end());
            std::vector<char*> argv;
            // argv points into the strings of args, so args must not change from here until execv.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        input_ = toChild[1];
    }
    ~LiveClavis() {
        if (input_ >= 0) ::close(input_);
        // Wait sets waited_, which keeps this from signalling a process id that was already reaped
        // and may belong to another process. The Wait after the kill leaves no zombie.
        if (pid_ > 0 && !waited_) { ::kill(pid_, SIGKILL); Wait(); }
    }
    // Nothing is appended, so the caller supplies the line ends.
    void Send(const std::string& lines) {
        if (::write(input_, lines.data(), lines.size()) < 0) {}
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    // Returns the exit code, or minus the signal: a child ended by SIGTERM (15) gives -15. The
    // pipe stays open meanwhile, so the script or a signal has to end the child.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Polls until the predicate holds or the time is up.
    template <class Predicate>
    static bool WaitFor(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        // The steady clock keeps the limit right when the system time is changed.
        auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (predicate()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool waited_ = false;
};

// Starts clavis with these arguments without a shell, its output to `log`; safe
// from a test's threads (no fork of a threaded process running test code).
inline pid_t SpawnClavis(const std::vector<std::string>& args, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added, so descriptor 1 is already the log when 2
    // is copied from it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string binary = ClavisBinary();
    std::vector<std::string> all = {binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Inherited SDL_ variables are dropped below, so these two are the only ones the child sees.
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_", 4) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit code, or minus the signal that ended it.
inline int WaitForExit(pid_t pid) {
    int status = 0;
    // -1000 lies outside both exit codes (0 to 255) and negated signals, so a failed wait cannot
    // pass for either.
    if (::waitpid(pid, &status, 0) != pid) return -1000;
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

// How many rounds a stress test runs: its default in the suite, more from the
// environment (the scripts under scripts/ run the full counts).
inline int RoundsFromEnvironment(const char* name, int suiteDefault) {
    const char* value = std::getenv(name);
    // atoi gives 0 for text that is no number, so such a value falls back to the default just as
    // zero or a negative one does.
    return value && std::atoi(value) > 0 ? std::atoi(value) : suiteDefault;
}

inline int StoredSetting(const fs::path& settingsFile, const std::string& key) {
    // With exceptions off, bad or empty text gives a discarded value that is no object, so the
    // result is 0, as for a missing key.
    nlohmann::json j = nlohmann::json::parse(ReadFile(settingsFile), nullptr, false);
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return 0;
    return j[key].get<int>();
}

}  // namespace clavis::test

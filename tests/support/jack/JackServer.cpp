/*
 * Runs a jackd of the test's own on the dummy driver, under a name no other live test process
 * uses. Start forks it and polls until a client can connect; on failure it leaves the reason in
 * `problem_` and no process behind. Stop ends and collects it, after which Start can bring it back
 * with the same name, rate and period.
 */
#include "tests/support/jack/JackServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace clavis::test {

namespace {

std::string FindJackd() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/usr/local/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/jackd";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Replaces libjack's own printing, since failed connections are normal while the server is still
// coming up.
void Quiet(const char*) {}

bool Answers() {
    jack_status_t status{};
    // JackNoStartServer keeps libjack from launching a server itself, which would make the ping
    // succeed without ours. The server asked is the one JACK_DEFAULT_SERVER names.
    jack_client_t* client = jack_client_open("clavis_test_ping", JackNoStartServer, &status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

}  // namespace

JackServer::JackServer(int sampleRate, int period) : sampleRate_(sampleRate), period_(period) {
    static int count = 0;
    // The process id separates test programs running at once, and the counter separates servers
    // within one program.
    name_ = "clavistest-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    Start();
}

void JackServer::Start() {
    if (pid_ > 0) return;
    problem_.clear();
    const int sampleRate = sampleRate_;
    const int period = period_;
    std::string jackd = FindJackd();
    if (jackd.empty()) {
        problem_ = "jackd is not installed";
        return;
    }
    // Set in this process, so clients opened here later reach this server without naming it. It
    // stays set after Stop.
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);

    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<std::string> args = {jackd, "-n", name_, "-d", "dummy", "-r", std::to_string(sampleRate),
                                     "-p", std::to_string(period)};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // jackd dies with the test: a test killed by its time-out must not leave a server
    // behind, since one machine runs only a few JACK servers at once. Between fork and
    // exec only async-signal-safe calls.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Linux ties this signal to the thread that forked, so the thread calling Start has to
        // live as long as the server is needed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, no signal would come. A changed parent id
        // reveals that, and the child leaves.
        if (getppid() != parent) _exit(127);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execve(jackd.c_str(), argv.data(), environ);
        _exit(127);
    }
    if (pid < 0) {
        problem_ = "jackd could not be started";
        return;
    }
    pid_ = pid;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Checked before the ping, so a jackd that fails at startup, or an execve that ended in
        // 127, is reported without using up the 10 s.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            problem_ = "jackd exited at once";
            return;
        }
        if (Answers()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    problem_ = "jackd did not answer within 10 s";
}

JackServer::~JackServer() { Stop(); }

void JackServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means still running. SIGTERM gets 5 s to work; after SIGKILL the wait blocks, so no
    // zombie is left.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Marks the server as stopped, which lets Start run again and makes a second Stop, such as the
    // destructor's, do nothing.
    pid_ = -1;
}

}  // namespace clavis::test

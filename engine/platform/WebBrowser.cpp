#include "engine/platform/WebBrowser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"

extern char** environ;

namespace clavis {

std::string WebAddressProblem(std::string_view address) {
    if (address.size() > kMaxWebAddressBytes)
        return "it is longer than " + std::to_string(kMaxWebAddressBytes) + " bytes";
    for (unsigned char c : address) {
        if (c < 0x20 || c == 0x7f) return "it holds a control character";
        if (c == ' ') return "it holds a space";
        if (c == '"' || c == '\'' || c == '`') return "it holds a quote";
    }
    std::string_view rest;
    if (address.starts_with("http://"))
        rest = address.substr(7);
    else if (address.starts_with("https://"))
        rest = address.substr(8);
    else
        return "it is not an http:// or https:// address";
    // The authority runs to the first "/", "?" or "#"; its host follows any
    // "user@" and precedes any ":port".
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    if (!host.starts_with('[')) host = host.substr(0, host.find(':'));
    if (host.empty() || host == "[]") return "its host is empty";
    return {};
}

DesktopWebBrowser::DesktopWebBrowser(std::string program) : program_(std::move(program)) {}

DesktopWebBrowser::DesktopWebBrowser(MainThreadQueue& mainThread, FailureHandler onFailed, std::string program)
    : program_(std::move(program)) {
    link_->mainThread = &mainThread;
    link_->onFailed = std::move(onFailed);
}

DesktopWebBrowser::~DesktopWebBrowser() {
    std::lock_guard lock(link_->mutex);
    link_->mainThread = nullptr;
    link_->onFailed = nullptr;
}

void DesktopWebBrowser::Failed(const std::string& address, const std::string& problem) {
    // Main thread (Open's own failures): at once.
    FailureHandler handler;
    {
        std::lock_guard lock(link_->mutex);
        handler = link_->onFailed;
    }
    if (handler) handler(address, problem);
}

Status DesktopWebBrowser::Open(std::string_view address) { return Start(address).AsStatus(); }

Result<pid_t> DesktopWebBrowser::Start(std::string_view address) {
    // Logged shortened and with control characters shown as "?", so that a hostile
    // address cannot forge log lines.
    auto shown = [&] {
        std::string text(address.substr(0, 120));
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        return text + (address.size() > 120 ? "..." : "");
    };
    if (std::string problem = WebAddressProblem(address); !problem.empty()) {
        Log::Warning("not opening the web address \"" + shown() + "\": " + problem);
        return Status::Error("refused: " + problem);
    }

    std::string target(address);
    char* argv[] = {program_.data(), target.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing of ours goes to the browser: not the sound server's sockets (a browser
    // that outlives us would keep them open), not our files.
#if defined(__GLIBC__)  // glibc's; the browser build starts no programs
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program blocks its quit signals for its signal thread; the browser must
    // not inherit that mask, nor any handler.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    int error = posix_spawnp(&child, program_.c_str(), &files, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) {
        Log::Warning("cannot open the web address \"" + shown() + "\": cannot start " + program_ + ": " + std::strerror(error));
        Failed(target, error == ENOENT ? program_ + " is not installed" : "cannot start " + program_ + " (" + std::strerror(error) + ")");
        return Status::Error("cannot start " + program_ + ": " + std::strerror(error));
    }
    Log::Info("opening the web address " + shown());
    // The handler may run as long as the browser does; wait for it off the main thread.
    std::thread([child, link = link_, program = program_, target, logged = shown()] {
        int status = 0;
        pid_t waited;
        while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited != child || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return;
        std::string problem;
        if (WIFSIGNALED(status))
            problem = program + " was stopped (signal " + std::to_string(WTERMSIG(status)) + ")";
        else if (WEXITSTATUS(status) == 3)
            problem = "no browser was found";
        else if (WEXITSTATUS(status) == 127)
            problem = program + " is not installed";
        else
            problem = "the browser did not start (" + program + " ended with status " + std::to_string(WEXITSTATUS(status)) + ")";
        Log::Warning("cannot open the web address \"" + logged + "\": " + problem);
        std::lock_guard lock(link->mutex);
        if (!link->mainThread) return;
        link->mainThread->Post([link, target, problem] {
            FailureHandler handler;
            {
                std::lock_guard lock(link->mutex);
                handler = link->onFailed;
            }
            if (handler) handler(target, problem);
        });
    }).detach();
    return child;
}

}  // namespace clavis

#include "engine/render/OpenGlProbe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

extern char** environ;

namespace clavis {

bool OpenGlProbe::HasGpuDevices() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return std::filesystem::exists("/dev/nvidia0", error) || std::filesystem::exists("/dev/nvidiactl", error);
}

OpenGlProbe::OpenGlProbe(const std::string& program, bool lookForDevices) {
    if (lookForDevices && !HasGpuDevices()) {
        outcome_ = Outcome{false, {}, "no /dev/dri or /dev/nvidia* device"};
        return;
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome_ = Outcome{true, {}, "cannot make a pipe for the OpenGL probe"};
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The parent blocks its quit signals (a thread waits for them); the child must not.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string flag = kChildFlag;
    char* argv[] = {const_cast<char*>(program.c_str()), flag.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        outcome_ = Outcome{true, {}, "cannot start the OpenGL probe"};
        return;
    }
    child_ = pid;
    output_ = pipeEnds[0];
}

OpenGlProbe::~OpenGlProbe() {
    if (child_ > 0) kill(child_, SIGKILL);
    Reap();
}

void OpenGlProbe::Reap() {
    if (output_ >= 0) close(output_);
    output_ = -1;
    if (child_ > 0) {
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
    }
    child_ = -1;
}

OpenGlProbe::Outcome OpenGlProbe::Wait(std::chrono::milliseconds timeout) {
    if (outcome_) return *outcome_;
    Outcome outcome;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    bool timedOut = false;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{output_, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[256];
        ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child closed its output: done
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > 4096) break;
    }
    if (timedOut) kill(child_, SIGKILL);
    Reap();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.find('\n') != std::string::npos) text.clear();  // not what the child prints
    outcome.renderer = text;
    if (timedOut)
        outcome.error = "the OpenGL probe did not answer in " + std::to_string(timeout.count()) + " ms";
    else if (text.empty())
        outcome.error = "the OpenGL probe found no OpenGL";
    outcome_ = outcome;
    return outcome;
}

int OpenGlProbe::RunChild() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    int code = 1;
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) {
        if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
            constexpr unsigned kGlRenderer = 0x1F01;
            using GetString = const unsigned char* (*)(unsigned);
            auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
            if (name) {
                std::printf("%s\n", reinterpret_cast<const char*>(name));
                std::fflush(stdout);
                code = 0;
            }
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
    return code;
}

}  // namespace clavis

/*
 * Learns the name of the machine's OpenGL renderer, and two drawing times, from a child process
 * that answers over a pipe. The constructor either settles `outcome_` itself or leaves a running
 * child with the read end of its pipe; Wait() then collects the text, ends the child and stores
 * what ParseAnswer() made of it. RunChild() is the writing end, so its printed lines and
 * ParseAnswer() must change together. While `outcome_` is empty, `child_` and `output_` are both
 * live.
 */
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
#include <chrono>
#include <filesystem>
#include <string>

#include "engine/render/UiRenderer.h"

extern char** environ;

namespace clavis {

// The error_code overloads keep a missing directory from throwing: the iterator then equals the
// end and the loop is skipped. Names are matched by prefix, so "card0" and "renderD128" count
// while "by-path" does not.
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
    // Close-on-exec keeps other programs started meanwhile from inheriting the write end, which
    // would hold the pipe open and hide the child's end of output from Wait().
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome_ = Outcome{true, {}, "cannot make a pipe for the OpenGL probe"};
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not carry close-on-exec, so it is the copy that
    // survives into the child.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
#if defined(__GLIBC__)  // glibc's; the browser build starts no programs
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);  // nothing else of ours
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The parent blocks its quit signals (a thread waits for them); the child must not.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without this flag the empty mask set above would be ignored and the child would inherit the
    // parent's.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string flag = kChildFlag;
    char* argv[] = {const_cast<char*>(program.c_str()), flag.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its own write end, or read() in Wait() would never see the end of the
    // output.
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
    // The kill comes first because Reap() blocks until the child has exited. After Wait() `child_`
    // is -1, and the test matters: kill() with -1 would signal every process it may.
    if (child_ > 0) kill(child_, SIGKILL);
    Reap();
}

void OpenGlProbe::Reap() {
    if (output_ >= 0) close(output_);
    output_ = -1;
    if (child_ > 0) {
        int status = 0;
        // Collecting the exit status keeps a finished child from staying as a zombie; a signal
        // that interrupts the wait only repeats it.
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
    }
    child_ = -1;
}

OpenGlProbe::Outcome OpenGlProbe::Wait(std::chrono::milliseconds timeout) {
    if (outcome_) return *outcome_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    bool timedOut = false;
    while (true) {
        // The time left is worked out anew each round, so a child that trickles bytes cannot
        // stretch the timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{output_, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // Zero from poll() means the time ran out; a negative result other than EINTR also ends
        // the loop, but is not reported as a timeout.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[256];
        ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child closed its output: done
        text.append(buffer, static_cast<size_t>(got));
        // The limit is tested after appending, so at most 4096 + 256 bytes are ever held.
        if (text.size() > 4096) break;
    }
    // Done with it, whether it finished, overran or said too much.
    kill(child_, SIGKILL);
    Reap();
    Outcome outcome = ParseAnswer(text);
    // Text that came before the deadline is still parsed, so an outcome can carry both a renderer
    // name and this error.
    if (timedOut)
        outcome.error = "the OpenGL probe did not answer in " + std::to_string(timeout.count()) + " ms";
    else if (text.empty())
        outcome.error = "the OpenGL probe found no OpenGL";
    outcome_ = outcome;
    return outcome;
}

// For example, "Card X\n850 2400\n" gives the renderer "Card X", 850 accelerated and 2400 software
// microseconds. Without a newline the whole text is the name and both times stay 0.
OpenGlProbe::Outcome OpenGlProbe::ParseAnswer(const std::string& text) {
    Outcome outcome;
    size_t end = text.find('\n');
    outcome.renderer = text.substr(0, end);
    while (!outcome.renderer.empty() && outcome.renderer.back() == '\r') outcome.renderer.pop_back();
    if (end != std::string::npos) {
        double accelerated = 0, software = 0;
        // The times are taken as a pair or not at all, so a reader never compares a real time with
        // a missing one.
        if (std::sscanf(text.c_str() + end + 1, "%lf %lf", &accelerated, &software) == 2 && accelerated > 0 && software > 0) {
            outcome.acceleratedMicros = accelerated;
            outcome.softwareMicros = software;
        }
    }
    return outcome;
}

namespace {

// A frame much like the piano's: the screen cleared, then rows of keys and a few
// panels. Returns microseconds a frame, the work finished (read back).
double TimeFrames(SDL_Renderer* renderer, int width, int height) {
    constexpr int kFrames = 6;
    auto frame = [&] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        int keyWidth = width / 22;
        for (int i = 0; i < 22; ++i) {
            SDL_Rect white{i * keyWidth + 1, height / 5, keyWidth - 2, height * 4 / 5};
            SDL_SetRenderDrawColor(renderer, 250, 250, 250, 255);
            SDL_RenderFillRect(renderer, &white);
        }
        for (int i = 0; i < 15; ++i) {
            SDL_Rect black{i * keyWidth * 3 / 2 + keyWidth * 2 / 3, height / 5, keyWidth * 2 / 3, height / 2};
            SDL_SetRenderDrawColor(renderer, 20, 20, 20, 255);
            SDL_RenderFillRect(renderer, &black);
        }
        SDL_Rect bar{0, 0, width, height / 5};
        SDL_SetRenderDrawColor(renderer, 40, 44, 52, 230);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_RenderFillRect(renderer, &bar);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        Uint32 pixel = 0;
        SDL_Rect one{width / 2, height / 2, 1, 1};
        // Reading a pixel back forces the queued drawing to finish; otherwise the clock would
        // mostly measure the queuing of commands.
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    };
    frame();  // warm-up: shaders, caches
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

}  // namespace

// The exit code becomes 0 once the name is printed, whether or not the timing that follows
// succeeds.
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
            // The name is copied because the driver owns the string and the context is deleted
            // next.
            std::string renderer = name ? reinterpret_cast<const char*>(name) : "";
            SDL_GL_DeleteContext(context);
            if (!renderer.empty()) {
                std::printf("%s\n", renderer.c_str());
                // Standard output is a pipe here and so fully buffered: flushing now gets the name
                // to the parent even if the child is killed during the timing.
                std::fflush(stdout);
                code = 0;
            }
            if (!renderer.empty() && !UiRenderer::IsSoftwareRasteriser(renderer)) {
                // Both renderers draw the same frames at a common window size: the
                // accelerated one into a texture, the software one into a surface.
                const int width = 1280, height = 720;
                double accelerated = 0, software = 0;
                if (SDL_Renderer* gpu = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE)) {
                    if (SDL_Texture* target = SDL_CreateTexture(gpu, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height)) {
                        // The window is only 1 by 1 pixel, so the full-size frame needs this
                        // texture as its target.
                        SDL_SetRenderTarget(gpu, target);
                        accelerated = TimeFrames(gpu, width, height);
                        SDL_SetRenderTarget(gpu, nullptr);
                        SDL_DestroyTexture(target);
                    }
                    SDL_DestroyRenderer(gpu);
                }
                if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)) {
                    if (SDL_Renderer* cpu = SDL_CreateSoftwareRenderer(surface)) {
                        software = TimeFrames(cpu, width, height);
                        SDL_DestroyRenderer(cpu);
                    }
                    SDL_FreeSurface(surface);
                }
                // A renderer that could not be made leaves its time at 0, and then the second line
                // is left out.
                if (accelerated > 0 && software > 0) std::printf("%.0f %.0f\n", accelerated, software);
                std::fflush(stdout);
            }
        }
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
    return code;
}

}  // namespace clavis

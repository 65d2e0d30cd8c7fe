/*
 * Turns three termination signals into a quit request by reading them from a signalfd on a thread
 * of its own, so no signal handler runs and ordinary locks and logging can be used. Watch waits
 * and passes the signal number to Deliver, which acts by state_: remember, request or ignore. The
 * state moves forward only, under mutex_, which also keeps Detach from letting go of the queue and
 * the request in the middle of a delivery.
 */
#include "engine/platform/QuitSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/runtime/QuitRequest.h"

namespace clavis {

namespace {
sigset_t QuitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}
}  // namespace

QuitSignals::QuitSignals() {
    sigset_t set = QuitSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || stopFd_ < 0) {
        // Without the watcher the signals must keep their default action, or they would be lost.
        Log::Warning(std::string("cannot watch for quit signals: ") + std::strerror(errno));
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    thread_ = std::thread([this] { Watch(); });
}

// The order matters: after Detach a late signal is dropped, the write wakes the endless poll, and
// the descriptors are closed once the thread that polls them has ended.
QuitSignals::~QuitSignals() {
    Detach();
    if (thread_.joinable()) {
        uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
        }
        thread_.join();
    }
    if (signalFd_ >= 0) ::close(signalFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void QuitSignals::Attach(MainThreadQueue& mainThread, QuitRequest& quit) {
    std::lock_guard lock(mutex_);
    // Detach is final: a later Attach does nothing, nor does a second one while attached.
    if (state_ != State::Starting) return;
    state_ = State::Attached;
    mainThread_ = &mainThread;
    quit_ = &quit;
    if (earlySignal_) {
        Log::Info("signal " + std::to_string(earlySignal_) + " during start-up: quitting");
        quit.Request();
        mainThread.Wake();
    }
}

void QuitSignals::Detach() {
    std::lock_guard lock(mutex_);
    state_ = State::Finished;
    mainThread_ = nullptr;
    quit_ = nullptr;
}

void QuitSignals::Watch() {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop is checked first, so a signal pending at the same time is left unread.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        ++received_;
        Deliver(static_cast<int>(info.ssi_signo));
    }
}

void QuitSignals::Deliver(int signal) {
    std::lock_guard lock(mutex_);
    switch (state_) {
        case State::Starting:
            if (earlySignal_) {
                // Start-up is stuck (a device or a server that does not answer) and the user insists.
                char message[96];
                // write and _exit avoid the destructors and exit handlers that might wait on the
                // stuck start-up. SIGINT, number 2, gives exit code 130.
                int length = std::snprintf(message, sizeof message, "clavis: signal %d during start-up: quitting at once\n", signal);
                if (::write(2, message, static_cast<size_t>(length)) < 0) {
                }
                ::_exit(128 + signal);
            }
            earlySignal_ = signal;
            break;
        case State::Attached:
            // The flag is atomic and the queue outlives the attachment, so neither
            // is touched after Detach returns.
            quit_->Request();
            mainThread_->Post([signal] { Log::Info("signal " + std::to_string(signal) + ": quitting"); });
            break;
        case State::Finished:
            break;
    }
}

}  // namespace clavis

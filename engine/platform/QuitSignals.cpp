#include "engine/platform/QuitSignals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/platform/QuitRequest.h"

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

void BlockQuitSignals() {
    sigset_t set = QuitSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StartQuitSignalWatcher(MainThreadQueue& mainThread, QuitRequest& quit) {
    std::thread([&mainThread, &quit] {
        sigset_t set = QuitSignalSet();
        int signal = 0;
        while (sigwait(&set, &signal) == 0) {
            mainThread.Post([&quit, signal] {
                Log::Info("signal " + std::to_string(signal) + ": quitting");
                quit.Request();
            });
        }
    }).detach();  // lives as long as the process
}

}  // namespace clavis

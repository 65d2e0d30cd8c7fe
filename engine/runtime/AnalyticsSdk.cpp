/*
 * Tests on a background thread whether the state folder can be made and written to, then posts the
 * status to the main thread's queue; a forced status skips the disk but takes the same route.
 */
#include "engine/runtime/AnalyticsSdk.h"

#include <unistd.h>

#include <filesystem>

#include "engine/core/MainThreadQueue.h"

namespace clavis {

AnalyticsSdk::AnalyticsSdk(MainThreadQueue& mainThread, std::string stateFolder)
    : mainThread_(mainThread), stateFolder_(std::move(stateFolder)) {}

AnalyticsSdk::~AnalyticsSdk() {
    // Destroying a thread that is still joinable would end the program.
    for (auto& check : checks_)
        if (check.joinable()) check.join();
}

void AnalyticsSdk::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> onComplete) {
    // Copies, so the thread touches no member that a later call may change.
    bool forced = forced_;
    DependencyStatus forcedStatus = forcedStatus_;
    std::string folder = stateFolder_;
    MainThreadQueue& mainThread = mainThread_;
    checks_.emplace_back([&mainThread, folder, forced, forcedStatus, onComplete = std::move(onComplete)] {
        DependencyStatus status = forcedStatus;
        if (!forced) {
            // The one thing it can fix: create its state folder.
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            // An existing read-only folder gives no error above, so write access is asked
            // separately.
            status = (!error && ::access(folder.c_str(), W_OK) == 0) ? DependencyStatus::Available : DependencyStatus::UnavailableMissing;
        }
        mainThread.Post([onComplete, status] {
            if (onComplete) onComplete(status);
        });
    });
}

AnalyticsSdk::App* AnalyticsSdk::DefaultInstance() {
    // Made on the first call; the SDK keeps ownership.
    if (!defaultApp_) defaultApp_ = std::make_unique<App>("[DEFAULT]");
    return defaultApp_.get();
}

}  // namespace clavis

#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace clavis {

class MainThreadQueue;

// A minimal analytics SDK of our own. It sends nothing anywhere and stores nothing
// personal: it exists so the app's start-up check has something real to check.
//
// The dependency check runs on a background thread and looks at what the SDK would
// need on this machine (a writable folder for its state). Its completion is handed
// back on the main thread through the queue given at construction.
class AnalyticsSdk {
public:
    // Status of the dependency check: 0 means every dependency is available.
    enum class DependencyStatus : int { Available = 0, UnavailableDisabled = 1, UnavailableMissing = 3, UnavailableOther = 7 };

    // The SDK's application instance, handed out once the check succeeded.
    class App {
    public:
        explicit App(std::string name) : name_(std::move(name)) {}
        const std::string& Name() const { return name_; }

    private:
        std::string name_;
    };

    AnalyticsSdk(MainThreadQueue& mainThread, std::string stateFolder);
    ~AnalyticsSdk();  // waits for a running check

    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> onComplete);
    App* DefaultInstance();

    // Tests: make the next check report this status.
    void ForceStatusForTesting(DependencyStatus status) { forced_ = true; forcedStatus_ = status; }

private:
    MainThreadQueue& mainThread_;
    std::string stateFolder_;
    std::unique_ptr<App> defaultApp_;
    std::vector<std::thread> checks_;
    bool forced_ = false;
    DependencyStatus forcedStatus_ = DependencyStatus::Available;
};

}  // namespace clavis

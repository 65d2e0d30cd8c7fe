#pragma once
#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"
#include "engine/runtime/WebBrowser.h"

namespace clavis {

class MainThreadQueue;

// Why an address may not be handed to the desktop, or "" when it may: only
// "http://" and "https://" addresses with a host, at most kMaxWebAddressBytes long,
// and without control characters, spaces or quotes.
std::string WebAddressProblem(std::string_view address);
inline constexpr size_t kMaxWebAddressBytes = 2048;

// The desktop's handler: `xdg-open ADDRESS`, started with posix_spawnp and an
// argument vector (no shell ever sees the address), its standard input from
// /dev/null, every other descriptor above 2 closed, with default signal handling
// and an empty signal mask. A thread of its own waits for the child, so none is
// left a zombie.
//
// An address that cannot be opened, because the handler is missing or will not
// start, or because it ended with a failure (xdg-open's status 3: no browser; 4:
// the browser failed), goes to `onFailed` on the main thread (posted through the
// queue) with the address and why, in words for the user. A refused address is
// only logged and returned.
class DesktopWebBrowser final : public WebBrowser {
public:
    using FailureHandler = std::function<void(const std::string& address, const std::string& problem)>;

    explicit DesktopWebBrowser(std::string program = "xdg-open");
    DesktopWebBrowser(MainThreadQueue& mainThread, FailureHandler onFailed, std::string program = "xdg-open");
    // Failures that come in later are dropped.
    ~DesktopWebBrowser() override;
    DesktopWebBrowser(const DesktopWebBrowser&) = delete;
    DesktopWebBrowser& operator=(const DesktopWebBrowser&) = delete;

    Status Open(std::string_view address) override;
    // As Open, with the child's process id (tests watch it being reaped).
    Result<pid_t> Start(std::string_view address);

private:
    // Shared with the threads that wait for children: they post a failure only
    // while the browser is alive.
    struct FailureLink {
        std::mutex mutex;
        MainThreadQueue* mainThread = nullptr;
        FailureHandler onFailed;  // main thread
    };
    void Failed(const std::string& address, const std::string& problem);

    std::string program_;
    std::shared_ptr<FailureLink> link_ = std::make_shared<FailureLink>();
};

}  // namespace clavis

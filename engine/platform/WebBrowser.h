#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace clavis {

// Opens web addresses in the user's browser. An engine service (the scene's
// WebBrowser), so that components reach it as they reach the others and tests can
// put a recorder in its place.
class WebBrowser {
public:
    virtual ~WebBrowser() = default;
    // Refused addresses are logged and reported; the browser is started without
    // waiting for it.
    virtual Status Open(std::string_view address) = 0;
};

// Why an address may not be handed to the desktop, or "" when it may: only
// "http://" and "https://" addresses with a host, at most kMaxWebAddressBytes long,
// and without control characters, spaces or quotes.
std::string WebAddressProblem(std::string_view address);
inline constexpr size_t kMaxWebAddressBytes = 2048;

// The desktop's handler: `xdg-open ADDRESS`, started with posix_spawnp and an
// argument vector (no shell ever sees the address), its standard input from
// /dev/null, with default signal handling and an empty signal mask. A thread of
// its own waits for the child, so none is left a zombie.
class DesktopWebBrowser final : public WebBrowser {
public:
    explicit DesktopWebBrowser(std::string program = "xdg-open") : program_(std::move(program)) {}
    Status Open(std::string_view address) override;
    // As Open, with the child's process id (tests watch it being reaped).
    Result<pid_t> Start(std::string_view address);

private:
    std::string program_;
};

}  // namespace clavis

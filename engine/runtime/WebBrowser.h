#pragma once
#include <string_view>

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

}  // namespace clavis

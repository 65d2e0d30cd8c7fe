/*
 * Takes the folder from the environment when it can and otherwise from the reentrant password
 * lookup, whose strings live in a buffer this code has to size itself.
 */
#include "engine/core/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace clavis {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    for (int tries = 0; tries < 4; ++tries) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            // Starting from the 16384 fallback, the four tries use 16384, 65536, 262144 and
            // 1048576 bytes; if the last is still too small, the result is empty.
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (error != 0 || !found || !found->pw_dir || !*found->pw_dir) return {};
        // pw_dir points into buffer, so it is copied into the returned path before buffer goes
        // away.
        return found->pw_dir;
    }
    return {};
}

}  // namespace clavis

#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

#include "engine/core/Result.h"

namespace clavis {

// Reads a whole file (text or bytes), refusing anything but a regular file and
// files larger than maxBytes. The file is opened close-on-exec, so a program
// started meanwhile on another thread (a browser) does not get it.
Result<std::string> ReadTextFile(const std::filesystem::path& file, size_t maxBytes);

}  // namespace clavis

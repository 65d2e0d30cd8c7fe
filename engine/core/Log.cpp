#include "engine/core/Log.h"

#include <cstdio>
#include <string>

namespace clavis::Log {

namespace {
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}
}  // namespace

void Write(LogLevel level, std::string_view text) {
    // One fputs per line so that lines from several threads never interleave.
    std::string line = "[";
    line += LevelName(level);
    line += "] ";
    line += text;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

}  // namespace clavis::Log

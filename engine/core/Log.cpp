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
    std::string line = "[";
    line += LevelName(level);
    line += "] ";
    // Text from outside (device names, file contents) may hold control bytes: a NUL
    // would cut the line, an escape sequence would reach the terminal.
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 15];
        } else {
            line += c;
        }
    }
    line += '\n';
    // One write per line so that lines from several threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace clavis::Log

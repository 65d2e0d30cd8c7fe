#pragma once
#include <string_view>

namespace clavis {

// The diagnostic log: plain lines on standard error, "[level] text". Control
// bytes in the text (other than tab and newline) are written as \xNN.
// Main thread and worker threads only; never the audio thread. It never waits for
// a reader: on a pipe or socket that is full, lines are dropped and counted, and
// the count is logged once there is room again.
enum class LogLevel { Debug, Info, Warning, Error };

namespace Log {
void Write(LogLevel level, std::string_view text);
inline void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
inline void Info(std::string_view text) { Write(LogLevel::Info, text); }
inline void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
inline void Error(std::string_view text) { Write(LogLevel::Error, text); }
}  // namespace Log

}  // namespace clavis

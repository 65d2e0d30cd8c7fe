#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/ClavisProcess.h"
#include "tests/support/jack/ChildProcess.h"

namespace clavis::bench {

// An X server of its own (Xvfb) and an xdotool writing to it, reading its commands
// ("keydown t", "mousemove 300 660 mousedown 1") from a pipe, so that a press costs
// no process start.
class XDisplay {
public:
    XDisplay(int number, const std::filesystem::path& log)
        : name_(":" + std::to_string(number)),
          xvfb_({test::FindProgram("Xvfb"), name_, "-screen", "0", "1280x720x24", "-nolisten", "tcp"}, {}, log) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        ok_ = test::LiveClavis::WaitFor([&] { struct stat s; return ::stat(socket.c_str(), &s) == 0; }, std::chrono::seconds(10));
        if (ok_) xdotool_ = popen(("DISPLAY=" + name_ + " xdotool - > /dev/null 2>&1").c_str(), "w");
        ok_ = ok_ && xdotool_;
    }
    ~XDisplay() {
        if (xdotool_) pclose(xdotool_);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Name() const { return name_; }
    void Send(const std::string& command) {
        std::fprintf(xdotool_, "%s\n", command.c_str());
        std::fflush(xdotool_);
    }

private:
    std::string name_;
    test::ChildProcess xvfb_;
    FILE* xdotool_ = nullptr;
    bool ok_ = false;
};

}  // namespace clavis::bench

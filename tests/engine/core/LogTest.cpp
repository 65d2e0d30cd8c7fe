#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "engine/core/Log.h"

namespace clavis {
namespace {

// Standard error pointed at a pipe for the test's length, and put back after.
class StandardErrorPipe {
public:
    StandardErrorPipe() {
        saved_ = dup(STDERR_FILENO);
        if (pipe(ends_) == 0) dup2(ends_[1], STDERR_FILENO);
    }
    ~StandardErrorPipe() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(ends_[0]);
        close(ends_[1]);
    }
    bool Ok() const { return saved_ >= 0 && ends_[0] >= 0; }
    // Everything written so far.
    std::string Drain() {
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        std::string text;
        char buffer[65536];
        for (ssize_t got; (got = read(ends_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    int saved_ = -1;
    int ends_[2] = {-1, -1};
};

// With standard error on a pipe that nobody reads, logging goes on at once: what
// does not fit is dropped and counted, and the count comes out once there is room.
TEST(Log, APipeNobodyReadsNeverStopsTheWriter) {
    StandardErrorPipe pipe;
    ASSERT_TRUE(pipe.Ok());
    auto writing = std::async(std::launch::async, [] {
        for (int i = 0; i < 20000; ++i) Log::Info("line " + std::to_string(i) + " of a flood that fills the pipe");
    });
    if (writing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        while (writing.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) pipe.Drain();
        FAIL() << "the writer waited for a reader";
    }
    std::string full = pipe.Drain();
    EXPECT_NE(full.find("[info] line 0 of"), std::string::npos);
    EXPECT_EQ(full.find("line 19999 of"), std::string::npos) << "a full pipe took every line";
    EXPECT_EQ(full.back(), '\n') << "no line goes out in part";

    Log::Warning("after the reader caught up");
    std::string after = pipe.Drain();
    EXPECT_EQ(after.rfind("[warning] log: ", 0), 0u) << after;
    EXPECT_NE(after.find(" lines dropped"), std::string::npos) << after;
    EXPECT_NE(after.find("\n[warning] after the reader caught up\n"), std::string::npos) << after;
    Log::Info("and then as always");
    EXPECT_EQ(pipe.Drain(), "[info] and then as always\n");
}

}  // namespace
}  // namespace clavis

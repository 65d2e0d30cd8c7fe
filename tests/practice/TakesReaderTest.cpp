#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/FrameTaskRunner.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/ThreadTaskRunner.h"
#include "practice/TakesReader.h"
#include "tests/support/TempDir.h"

namespace clavis::practice {
namespace {

namespace fs = std::filesystem;

// A take of one note `seconds` long (a quarter note at 120 a minute is half a second).
void WriteTake(const fs::path& file, double seconds) {
    const int ticks = int(seconds * 960);
    std::string track = std::string("\x00\x90\x3c\x64", 4);
    std::string delta;
    for (int rest = ticks; ; rest >>= 7) {
        delta.insert(delta.begin(), char((rest & 0x7f) | (delta.empty() ? 0 : 0x80)));
        if (rest < 0x80) break;
    }
    track += delta + std::string("\x80\x3c\x00\x00\xff\x2f\x00", 7);
    std::string header("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk", 18);
    const size_t n = track.size();
    header += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    std::ofstream(file, std::ios::binary) << header << track;
}

// Frames, as the runtime runs them, until `done` or a few seconds passed: what was
// posted, then the steps of a runner without threads. Returns the frames it took.
template <class Done>
int Pump(TaskRunner& runner, MainThreadQueue& queue, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int frames = 0;
    while (!done() && std::chrono::steady_clock::now() < until) {
        queue.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(runner.Concurrent() ? 10 : 0));
        queue.RunPending();
        runner.RunSteps();
        ++frames;
    }
    return done() ? frames : -1;
}

// The platform's two kinds of runner: with threads, and stepped from the frame.
std::vector<std::unique_ptr<TaskRunner>> Runners() {
    std::vector<std::unique_ptr<TaskRunner>> runners;
    runners.push_back(std::make_unique<ThreadTaskRunner>());
    runners.push_back(std::make_unique<FrameTaskRunner>());
    return runners;
}

// The list is read beside the main thread and handed back through its queue: newest
// first, each with its length, the files that are no takes left out.
TEST(TakesReader, ReadsTheFolderBesideTheMainThreadAndHandsTheListBack) {
    clavis::test::TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 30; ++i) {
        const fs::path file = dir / ("Clavis 2027-01-02 10-00-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mid");
        WriteTake(file, 60.0 + i);
        fs::last_write_time(file, now - std::chrono::minutes(60 - i));
    }
    std::ofstream(dir / "notes.txt") << "not a take";
    std::ofstream(dir / "broken.mid") << "MThd";
    fs::last_write_time(dir / "broken.mid", now - std::chrono::hours(5));
    for (auto& runner : Runners()) {
        SCOPED_TRACE(runner->Concurrent() ? "on a thread" : "from the frames");
        MainThreadQueue queue;
        TakesReader reader(runner.get(), &queue);
        std::vector<Take> takes;
        bool done = false;
        reader.Read(dir.path, [&](std::vector<Take> list) {
            takes = std::move(list);
            done = true;
        });
        EXPECT_FALSE(done) << "not inside Read";
        EXPECT_TRUE(reader.Reading());
        const int frames = Pump(*runner, queue, [&] { return done; });
        ASSERT_GE(frames, 0);
        if (!runner->Concurrent()) {
            EXPECT_GE(frames, 31) << "a file a frame";
        }
        EXPECT_FALSE(reader.Reading());
        ASSERT_EQ(takes.size(), 31u);
        EXPECT_EQ(takes.front().caption, "2027-01-02 10:00:29  \u00b7  1:29") << "the newest first, with its length";
        EXPECT_EQ(takes[29].caption, "2027-01-02 10:00:00  \u00b7  1:00");
        EXPECT_EQ(takes.back().caption, "broken  \u00b7  cannot be played");
    }
}

// A second Read before the first list came replaces it; a list that comes after the
// reader is gone is dropped.
TEST(TakesReader, OnlyTheLatestListIsHandedOverAndNoneAfterTheReaderIsGone) {
    clavis::test::TempDir first, second;
    WriteTake(first / "a.mid", 1);
    WriteTake(second / "b.mid", 2);
    for (auto& runner : Runners()) {
        SCOPED_TRACE(runner->Concurrent() ? "on a thread" : "from the frames");
        MainThreadQueue queue;
        std::vector<std::string> handed;
        {
            TakesReader reader(runner.get(), &queue);
            reader.Read(first.path, [&](std::vector<Take> list) { handed.push_back("first " + std::to_string(list.size())); });
            reader.Read(second.path, [&](std::vector<Take> list) { handed.push_back(list.at(0).caption); });
            ASSERT_GE(Pump(*runner, queue, [&] { return !reader.Reading(); }), 0);
            EXPECT_EQ(handed, std::vector<std::string>{"b  \u00b7  0:02"});
            handed.clear();
            reader.Read(first.path, [&](std::vector<Take>) { handed.push_back("after the end"); });
            // The worker may have posted already; the reader goes before the queue runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            runner->RunSteps();
            runner->RunSteps();
            runner->RunSteps();
        }
        queue.RunPending();
        EXPECT_TRUE(handed.empty());
    }
}

// Without a runner (headless runs) the list is read inside Read.
TEST(TakesReader, WithoutARunnerTheListIsReadAtOnce) {
    clavis::test::TempDir dir;
    WriteTake(dir / "a.mid", 3);
    TakesReader reader(nullptr, nullptr);
    std::vector<Take> takes;
    reader.Read(dir.path, [&](std::vector<Take> list) { takes = std::move(list); });
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].caption, "a  \u00b7  0:03");
}

}  // namespace
}  // namespace clavis::practice

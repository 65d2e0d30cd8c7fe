#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/TaskRunner.h"

namespace clavis {
class MainThreadQueue;
}

namespace clavis::practice {

// One line of the takes list.
struct Take {
    std::filesystem::path path;
    std::string caption;  // date and time (or the file's name), and length
};

// Reads the takes list beside the main thread: the MIDI files of a folder, newest
// first, each one read for its length, which for a folder of many long takes would
// cost the main thread frames. A worker of the platform's task runner does it, a
// file a step (where the platform has no threads, the steps are spread over the
// frames), and the list comes back through the main-thread queue.
//
// Thread rules: Read and the destructor are the main thread's; `done` runs on the
// main thread, only for the latest Read, and never after the reader is gone.
class TakesReader {
public:
    using Done = std::function<void(std::vector<Take>)>;

    // Without a runner or a queue, Read reads the list at once.
    TakesReader(TaskRunner* runner, MainThreadQueue* queue);
    ~TakesReader();
    TakesReader(const TakesReader&) = delete;
    TakesReader& operator=(const TakesReader&) = delete;

    // Reads `folder` and calls `done` with its list; a Read before that list came
    // replaces it (its list is never handed over).
    void Read(std::filesystem::path folder, Done done);
    // Whether a list is being read.
    bool Reading() const { return waiting_ != 0; }

    // The list itself, on the calling thread.
    static std::vector<Take> List(const std::filesystem::path& folder);
    static std::string Duration(double seconds);  // "1:05"

private:
    struct Request {
        uint64_t asked = 0;
        std::filesystem::path folder;
    };
    TaskRunner::StepResult Step();

    MainThreadQueue* queue_;
    uint64_t asked_ = 0;    // main thread: the latest Read
    uint64_t waiting_ = 0;  // main thread: the Read whose list has not come yet (0: none)
    Done done_;
    std::mutex mutex_;
    std::optional<Request> request_;  // the latest Read, until the worker takes it up
    // The worker's own: the list being read, a file a step.
    struct Job {
        uint64_t asked = 0;
        std::vector<std::filesystem::path> files;  // newest first
        std::vector<Take> takes;
    };
    std::optional<Job> job_;
    // Shared with the lists posted back, so that one arriving after the reader is gone does nothing.
    std::shared_ptr<TakesReader*> self_;
    std::unique_ptr<TaskRunner::Worker> worker_;  // last: it ends first
};

}  // namespace clavis::practice

#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
// cost the main thread frames. The list comes back through the main-thread queue.
//
// Where the platform has no threads (the browser build) the list is read at once,
// inside Read.
//
// Thread rules: Read and the destructor are the main thread's; `done` runs on the
// main thread, only for the latest Read, and never after the reader is gone.
class TakesReader {
public:
    using Done = std::function<void(std::vector<Take>)>;

    // `queue`: where the list is handed back (null: read at once, as without threads).
    explicit TakesReader(MainThreadQueue* queue);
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
#ifndef __EMSCRIPTEN__
    void Work();
#endif

    MainThreadQueue* queue_;
    uint64_t asked_ = 0;  // main thread: the latest Read
    uint64_t waiting_ = 0;  // main thread: the Read whose list has not come yet (0: none)
    Done done_;
    // The worker's side.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::pair<uint64_t, std::filesystem::path>> request_;
    bool stop_ = false;
    // Shared with the lists posted back, so that one arriving after the reader is gone does nothing.
    std::shared_ptr<TakesReader*> self_;
#ifndef __EMSCRIPTEN__
    std::thread worker_;
#endif
};

}  // namespace clavis::practice

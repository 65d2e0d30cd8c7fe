#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace clavis {

// Watches the settings file for changes made by anyone (another running copy, an
// editor, a script) with inotify, on a thread of its own that sleeps in poll
// until the kernel reports something, so an idle program makes no system call.
//
// It watches the folders, not the file: every store replaces the file by a rename,
// which a watch on the file itself would not survive. Two things are reported:
//   onFileChanged  the file was written, replaced, moved or removed
//   onLockClosed   someone closed the lock file (a lock held there may be free now)
// Both are called on the watcher's thread and must be quick (set a flag, post).
//
// Active() is false when inotify is not available or a watched folder went away;
// the owner then looks at the file itself once per frame instead.
class SettingsWatcher {
public:
    struct Watched {
        std::filesystem::path folder;
        std::string fileName;  // the settings file's name in that folder
        std::string lockName;  // its lock file's name there (may be empty)
    };
    SettingsWatcher(std::vector<Watched> watched, std::function<void()> onFileChanged, std::function<void()> onLockClosed);
    ~SettingsWatcher();  // stops and joins the thread
    SettingsWatcher(const SettingsWatcher&) = delete;
    SettingsWatcher& operator=(const SettingsWatcher&) = delete;

    // Any thread.
    bool Active() const;
    // Why it is not active (for the log); empty while it is.
    const std::string& Problem() const { return problem_; }

private:
    void Run();

    std::vector<Watched> watched_;
    std::vector<int> watches_;  // the inotify watch of each entry of watched_, -1 once gone
    std::function<void()> onFileChanged_;
    std::function<void()> onLockClosed_;
    int inotifyFd_ = -1;
    int stopFd_ = -1;
    std::atomic<bool> active_{false};
    std::string problem_;
    std::thread thread_;
};

}  // namespace clavis

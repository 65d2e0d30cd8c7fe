#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace clavis {

class MainThreadQueue;

// Tells the MIDI bridge, without waiting for a frame, that the settings file may
// have changed (stored by another copy, by hand, or by this one): an inotify watch
// on the file's folder, read on a thread of its own. For each burst of changes it
// calls `onChange` on that thread at once (it must be quick and thread-safe: the
// bridge holds back the audio thread's note starts there) and then posts
// `onChangeMain` to the main thread, which reads the settings again.
//
// Where inotify cannot watch (no such folder, no watches left) it does nothing and
// says so once in the log; the bridge then follows changes at frames and notes only.
class SettingsFileWatch {
public:
    SettingsFileWatch(const std::filesystem::path& file, MainThreadQueue& mainThread, std::function<void()> onChange,
                      std::function<void()> onChangeMain);
    ~SettingsFileWatch();
    SettingsFileWatch(const SettingsFileWatch&) = delete;
    SettingsFileWatch& operator=(const SettingsFileWatch&) = delete;

    bool Watching() const { return inotify_ >= 0; }

private:
    void Run();

    MainThreadQueue& mainThread_;
    std::function<void()> onChange_;
    std::function<void()> onChangeMain_;
    std::string name_;  // the file's name within the watched folder
    int inotify_ = -1;
    int stop_ = -1;  // an eventfd: the destructor ends the thread through it
    std::thread thread_;
};

}  // namespace clavis

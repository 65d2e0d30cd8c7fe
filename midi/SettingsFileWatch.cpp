/*
 * Runs a worker thread that sleeps in poll on two descriptors: inotify for the folder and an
 * eventfd for shutdown. The constructor starts it only once both exist and the watch is set. The
 * destructor signals the eventfd, joins, and only then closes them, so Run never uses a closed
 * descriptor.
 */
#include "midi/SettingsFileWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"

namespace clavis {

SettingsFileWatch::SettingsFileWatch(const std::filesystem::path& file, MainThreadQueue& mainThread,
                                     std::function<void()> onChange, std::function<void()> onChangeMain)
    : mainThread_(mainThread), onChange_(std::move(onChange)), onChangeMain_(std::move(onChangeMain)),
      name_(file.filename().string()) {
#if defined(__EMSCRIPTEN__)
    // A page has no inotify and no MIDI fast path: the next note or frame reads the change.
    (void)file;
#else
    // Watching the folder matters because a watch on the file itself would stay with the old inode
    // after a rename. A bare file name has no parent path, so "." is watched.
    std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stop_ = eventfd(0, EFD_CLOEXEC);
    // A store renames a new file over the old one; an editor may write in place.
    const uint32_t events = IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
    // On failure no thread starts and Watching() is false; stop_ is left for the destructor to
    // close.
    if (inotify_ < 0 || stop_ < 0 || inotify_add_watch(inotify_, folder.c_str(), events) < 0) {
        Log::Warning("MIDI: cannot watch " + folder.string() + " for settings changes (" + std::strerror(errno) +
                     "); another copy's changes are seen at the next note or frame");
        if (inotify_ >= 0) close(inotify_);
        inotify_ = -1;
        return;
    }
    thread_ = std::thread([this] { Run(); });
#endif
}

SettingsFileWatch::~SettingsFileWatch() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        thread_.join();
    }
    if (inotify_ >= 0) close(inotify_);
    if (stop_ >= 0) close(stop_);
}

void SettingsFileWatch::Run() {
    alignas(inotify_event) char buffer[4096];
    while (true) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        bool changed = false;
        // The non-blocking read is repeated until nothing is left, so several queued events end in
        // one notification.
        while (true) {
            const ssize_t got = read(inotify_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // On overflow the kernel has dropped events, perhaps one for this file, so it
                // counts as a change.
                if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && name_ == event->name)) changed = true;
                // len includes the name's padding: a 16-byte header with len 16 advances 32 bytes.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!changed) continue;
        // Called before posting, so the immediate reaction is done before the main thread can read
        // the settings.
        onChange_();
        mainThread_.Post(onChangeMain_);
    }
}

}  // namespace clavis

#include "engine/storage/SettingsWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace clavis {

namespace {
// What replaces or changes the file: a store's rename, an editor's write, a removal.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// A lock holder that ends closes the lock file (opened for writing or not).
constexpr uint32_t kLockEvents = IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
// The folder itself gone: nothing more will be reported from it.
constexpr uint32_t kGoneEvents = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF;
}  // namespace

SettingsWatcher::SettingsWatcher(std::vector<Watched> watched, std::function<void()> onFileChanged, std::function<void()> onLockClosed)
    : watched_(std::move(watched)), onFileChanged_(std::move(onFileChanged)), onLockClosed_(std::move(onLockClosed)) {
#if defined(__EMSCRIPTEN__)
    // A page has no inotify (and no threads): its platform hands in other tabs' stores.
    problem_ = "inotify is not available in a browser";
    return;
#else
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) {
        problem_ = std::string("inotify is not available: ") + std::strerror(errno);
        return;
    }
    for (const Watched& entry : watched_) {
        int watch = ::inotify_add_watch(inotifyFd_, entry.folder.c_str(), kFileEvents | kLockEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (watch < 0) {
            problem_ = "cannot watch " + entry.folder.string() + ": " + std::strerror(errno);
            return;
        }
        watches_.push_back(watch);
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        problem_ = std::string("cannot make the watcher's stop event: ") + std::strerror(errno);
        return;
    }
    active_ = true;
    thread_ = std::thread([this] { Run(); });
#endif
}

SettingsWatcher::~SettingsWatcher() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
            // An eventfd write fails only on overflow, which one write cannot reach.
        }
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
}

bool SettingsWatcher::Active() const { return active_.load(std::memory_order_acquire); }

void SettingsWatcher::Run() {
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            active_ = false;
            onFileChanged_();  // the owner looks for itself from now on
            return;
        }
        if (fds[1].revents) return;
        bool fileChanged = false, lockClosed = false, gone = false;
        for (;;) {
            ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
            if (length <= 0) break;  // EAGAIN: all read
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    fileChanged = true;  // events were lost: look again
                    continue;
                }
                if (event->mask & kGoneEvents) {
                    gone = true;
                    continue;
                }
                std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
                for (size_t i = 0; i < watched_.size(); ++i) {
                    if (watches_[i] != event->wd) continue;
                    if (name == watched_[i].fileName && (event->mask & kFileEvents)) fileChanged = true;
                    if (!watched_[i].lockName.empty() && name == watched_[i].lockName && (event->mask & kLockEvents)) lockClosed = true;
                }
            }
        }
        if (gone) {
            active_.store(false, std::memory_order_release);
            fileChanged = true;
        }
        if (fileChanged) onFileChanged_();
        if (lockClosed && onLockClosed_) onLockClosed_();
        if (gone) return;
    }
}

}  // namespace clavis

#pragma once
#include <atomic>
#include <mutex>
#include <thread>

namespace clavis {

class MainThreadQueue;
class QuitRequest;

// SIGTERM, SIGINT and SIGHUP become an orderly quit. Create one first thing in
// main, before any other thread starts: the constructor blocks the signals (every
// later thread inherits the mask) and starts the one thread that waits for them,
// so a signal is seen from then on, however long the rest of start-up takes.
//
// While attached to the engine, a signal requests the quit and wakes the main
// thread. A signal that comes before Attach is remembered and requests the quit
// at Attach; a second one before Attach ends the program at once (start-up is
// stuck and the user insists). After Detach signals are ignored (the program is
// already on its way out). The destructor stops and joins the thread.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    void Attach(MainThreadQueue& mainThread, QuitRequest& quit);
    // Called before the queue or the request is destroyed; no post is in flight after it.
    void Detach();
    int SignalsReceived() const { return received_.load(); }

    // Attached for its lifetime: declare it after the engine, so it detaches first.
    class Attachment {
    public:
        Attachment(QuitSignals& signals, MainThreadQueue& mainThread, QuitRequest& quit) : signals_(signals) {
            signals_.Attach(mainThread, quit);
        }
        ~Attachment() { signals_.Detach(); }
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        QuitSignals& signals_;
    };

private:
    enum class State { Starting, Attached, Finished };
    void Watch();
    void Deliver(int signal);

    int signalFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
    std::mutex mutex_;  // guards state_, mainThread_, quit_
    State state_ = State::Starting;
    MainThreadQueue* mainThread_ = nullptr;
    QuitRequest* quit_ = nullptr;
    int earlySignal_ = 0;
    std::atomic<int> received_{0};
};

}  // namespace clavis

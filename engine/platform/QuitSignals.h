#pragma once

namespace clavis {

class MainThreadQueue;
class QuitRequest;

// SIGTERM, SIGINT and SIGHUP become an orderly quit: the signals are blocked in
// every thread and one thread waits for them and posts the quit request to the
// main thread. Call first thing in main, before any other thread starts.
void BlockQuitSignals();
void StartQuitSignalWatcher(MainThreadQueue& mainThread, QuitRequest& quit);

}  // namespace clavis

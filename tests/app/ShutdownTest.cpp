// Quitting while other threads are still busy: a driving program that keeps
// writing after "quit", a storm of quit signals, and start-up paths that could
// block (named pipes as the settings file and the SoundFont). Each must end in an
// orderly quit, never a crash; under AddressSanitizer a use after free ends the
// program with a signal or a non-zero code, which these tests see.
//
// The suite runs a few rounds of each storm; scripts/shutdown-storms.sh runs 100.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

using namespace std::chrono_literals;

// How soon a signalled quit must end the program. What this guards against is a quit
// that waits on something that never comes (a read of a named pipe blocks for ever), so
// the bound is generous: a loaded machine takes well over a second to tear down, and
// the sanitizers slow start-up and teardown several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kQuitSeconds = 20.0;
#else
constexpr double kQuitSeconds = 5.0;
#endif

// Runs `round` for 0..rounds-1 on a few threads; returns the rounds' failures.
template <class Round>
std::vector<std::string> RunRounds(int rounds, Round round) {
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> next{0};
    std::vector<std::thread> runners;
    int parallel = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 4);
    for (int t = 0; t < parallel; ++t)
        runners.emplace_back([&] {
            for (int i; (i = next++) < rounds;) {
                std::string failure = round(i);
                if (!failure.empty()) {
                    std::lock_guard lock(mutex);
                    failures.push_back("round " + std::to_string(i) + ": " + failure);
                }
            }
        });
    for (auto& runner : runners) runner.join();
    return failures;
}

void Report(const char* storm, int rounds, const std::vector<std::string>& failures) {
    std::printf("%s: %d rounds, %zu failed\n", storm, rounds, failures.size());
    for (size_t i = 0; i < std::min<size_t>(failures.size(), 5); ++i) ADD_FAILURE() << failures[i];
}

// Start-up and quit without a LiveClavis (that one forks, which the test's threads must not).
struct PipedClavis {
    pid_t pid = -1;
    int input = -1;
    PipedClavis(const TempDir& dir, const std::vector<std::string>& extra = {}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        std::string log = (dir / "live-output.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string binary = ClavisBinary(), settings = (dir / "settings.json").string();
        std::vector<std::string> args = {binary, "--headless", "--script", "-", "--settings", settings};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        input = fds[1];
    }
    ~PipedClavis() {
        CloseInput();
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            WaitForExit(pid);
        }
    }
    void Send(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(input, text.data() + done, text.size() - done);
            if (n <= 0) return;  // it quit and closed its end
            done += static_cast<size_t>(n);
        }
    }
    void CloseInput() {
        if (input >= 0) ::close(input);
        input = -1;
    }
    int Wait() {
        int code = WaitForExit(pid);
        pid = -1;
        return code;
    }
};

TEST(Shutdown, QuitFromStandardInputWhileMoreInputFollowsEndsInOrder) {
    const int rounds = RoundsFromEnvironment("CLAVIS_STORM_ROUNDS", 8);
    ::signal(SIGPIPE, SIG_IGN);
    auto failures = RunRounds(rounds, [](int round) -> std::string {
        TempDir dir;
        PipedClavis clavis(dir);
        std::mt19937 random(static_cast<unsigned>(round) + 1u);
        clavis.Send("frame\ncall /AppManager AppManagerScript.MidiActive\nframe\nquit\n");
        // More lines keep coming, a few at a time, all through its quit and teardown,
        // until it closes its end or half a second has passed.
        auto until = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < until) {
            if (::write(clavis.input, "frame\n", 6) != 6) break;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
        }
        clavis.CloseInput();
        int code = clavis.Wait();
        if (code != 0) return "exit " + std::to_string(code) + ": " + ReadFile(dir / "live-output.txt");
        if (StoredSetting(dir / "settings.json", "MIDI") != 0) return "no orderly quit (MIDI still on)";
        return "";
    });
    Report("quit with input following", rounds, failures);
}

TEST(Shutdown, ATermSignalFollowedByRepeatedInterruptsEndsInOrder) {
    const int rounds = RoundsFromEnvironment("CLAVIS_STORM_ROUNDS", 8);
    auto failures = RunRounds(rounds, [](int round) -> std::string {
        std::mt19937 random(static_cast<unsigned>(round) + 1u);
        TempDir dir;
        PipedClavis clavis(dir);
        clavis.Send("frame\ncall /AppManager AppManagerScript.MidiActive\n");
        // Generous: several sanitized copies start at once on a loaded machine.
        if (!LiveClavis::WaitFor([&] { return StoredSetting(dir / "settings.json", "MIDI") == 1; }, 60s)) return "it never started";
        // Signals land at random points of its run and of its quit.
        for (int i = 0; i < static_cast<int>(random() % 50); ++i) clavis.Send("frame\n");
        ::kill(clavis.pid, SIGTERM);
        // Ctrl-C again and again until it has gone, through its quit and teardown.
        int status = 0;
        pid_t ended = 0;
        auto until = std::chrono::steady_clock::now() + 5s;
        while ((ended = ::waitpid(clavis.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
            ::kill(clavis.pid, SIGINT);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        }
        if (ended != clavis.pid) return "still running 5 s after the signals";
        clavis.pid = -1;
        int code = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
        if (code != 0) return "exit " + std::to_string(code) + ": " + ReadFile(dir / "live-output.txt");
        if (StoredSetting(dir / "settings.json", "MIDI") != 0) return "no orderly quit (MIDI still on)";
        return "";
    });
    Report("SIGTERM and repeated SIGINT", rounds, failures);
}

TEST(Shutdown, NamedPipesAsSettingsFileAndSoundFontAreClearErrorsAndTermQuitsAtOnce) {
    // The SoundFont is looked at only by a build with FluidSynth.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "settings.json").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "font.sf2").c_str(), 0644), 0);
    PipedClavis clavis(dir, {"--soundfont", (dir / "font.sf2").string()});
    auto output = [&] { return ReadFile(dir / "live-output.txt"); };
    // Start-up goes on past both: the script's first frame runs.
    clavis.Send("frame\ndump " + (dir / "dump.json").string() + "\n");
    ASSERT_TRUE(LiveClavis::WaitFor([&] { return fs::exists(dir / "dump.json"); }, 10000ms)) << output();
    auto started = std::chrono::steady_clock::now();
    ::kill(clavis.pid, SIGTERM);
    int code = clavis.Wait();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(code, 0) << output();
    EXPECT_LT(seconds, kQuitSeconds);
    std::string log = output();
    EXPECT_NE(log.find("settings file " + (dir / "settings.json").string() + " is a named pipe"), std::string::npos) << log;
    EXPECT_NE(log.find((dir / "font.sf2").string() + ": is not a regular file"), std::string::npos) << log;
    // Both are on screen too.
    std::string notices = nlohmann::json::parse(ReadFile(dir / "dump.json"))["notices"].dump();
    EXPECT_NE(notices.find("Your settings were not read"), std::string::npos) << notices;
    EXPECT_NE(notices.find("is not a regular file"), std::string::npos) << notices;
    struct stat info {};
    ASSERT_EQ(::lstat((dir / "settings.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it was";
}

}  // namespace
}  // namespace clavis::test

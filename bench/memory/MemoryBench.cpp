// clavis_memory_bench [--no-peer] [--loops-ahead]
//
// Clavis's memory as a player meets it, in one process without a window or a sound
// device (as clavis_app_bench runs the piano): resident at the end of start-up, the
// peak after visiting all 36 instruments and starting an accompaniment loop, and the
// peak after then choosing each of the 24 loops in turn, each with where it goes (the
// bank's samples, the loops' PCM, the heap in use and held free, the mapped files)
// and how long a chosen loop took to play. --loops-ahead renders all loops at
// start-up instead, as the program did before. Beside it, in the same run, the peer:
// a virtual keyboard (jack-keyboard under an Xvfb of its own) driving FluidSynth with
// FluidR3 on a JACK dummy server, measured once both have settled. Not a pass/fail test.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/AppTypes.h"
#include "app/ClavisConfig.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/platform/Engine.h"
#include "keyboard/ActiveKeyManagerScript.h"
#include "sound/DrumManagerScript.h"
#include "tests/support/jack/ChildProcess.h"
#include "tests/support/jack/JackServer.h"

using namespace clavis;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A field of a /proc status-like file ("VmRSS", "RssAnon", "Anonymous"), in MB.
double Field(const std::string& file, const char* field) {
    FILE* in = std::fopen(file.c_str(), "r");
    if (!in) return 0;
    char line[256];
    double kilobytes = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, in))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') kilobytes = std::atof(line + length + 1);
    std::fclose(in);
    return kilobytes / 1024.0;
}

double Mb(size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

void Figure(const char* what, double value, const char* target) {
    std::printf("%-62s %8.1f MB %s\n", what, value, target);
}

// Where this process's resident memory goes now.
void Breakdown(audio::InstrumentBank* bank, audio::ClipLibrary* loops) {
    const struct mallinfo2 heap = mallinfo2();
    std::printf("  %-60s %8.1f MB\n", "file-backed (the program, its libraries, fonts)", Field("/proc/self/status", "RssFile"));
    std::printf("  %-60s %8.1f MB\n", "anonymous", Field("/proc/self/status", "RssAnon"));
    std::printf("  %-60s %8.1f MB\n", "  heap in use (malloc: arenas and own mappings)", Mb(heap.uordblks + heap.hblkhd));
    std::printf("  %-60s %8.1f MB\n", "  heap held free in the arenas", Mb(heap.fordblks));
    if (bank) std::printf("  %-60s %8.1f MB\n", "  of the heap in use: the bank's rendered samples", Mb(bank->ResidentBytes()));
    if (loops) std::printf("  %-60s %8.1f MB\n", "  of the heap in use: the loops' PCM", Mb(loops->ClipSetBytes()));
}

// Runs the main loop as the app does (posted work at once, a frame every 1/60 s,
// which also frees what the audio side let go) until `done` or the timeout.
template <class Done>
void RunUntil(Engine& engine, Done done, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    auto nextFrame = Clock::now();
    while (!done() && Clock::now() < until) {
        engine.MainThread().WaitUntil(std::min(nextFrame, Clock::now() + 1ms));
        engine.MainThread().RunPending();
        if (Clock::now() >= nextFrame) {
            engine.Frame(1.0f / 60);
            nextFrame += std::chrono::microseconds(16667);
        }
    }
}

// The peer's resident memory (both programs), once it has settled; 0 if it could not run.
double PeerMegabytes() {
    using test::ChildProcess;
    using test::FindProgram;
    for (const char* program : {"jackd", "Xvfb", "fluidsynth", "jack-keyboard"})
        if (FindProgram(program).empty()) {
            std::printf("the peer: %s is not installed; not measured\n", program);
            return 0;
        }
    test::JackServer server(48000, 128);
    if (!server.Running()) {
        std::printf("the peer: not measured: %s\n", server.Problem().c_str());
        return 0;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("clavis-memory-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const int display = 200 + static_cast<int>(getpid() % 100);
    const std::string displayName = ":" + std::to_string(display);
    ChildProcess xvfb({FindProgram("Xvfb"), displayName, "-screen", "0", "1280x720x24", "-nolisten", "tcp"}, {},
                      dir / "xvfb.log");
    const std::string jack = "JACK_DEFAULT_SERVER=" + server.Name();
    ChildProcess fluid({FindProgram("fluidsynth"), "-a", "jack", "-m", "jack", "-s", "-i", "-r", "48000",
                        "/usr/share/sounds/sf2/FluidR3_GM.sf2"},
                       {jack}, dir / "fluidsynth.log");
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
        struct stat s;
        if (::stat(socket.c_str(), &s) == 0) break;
        std::this_thread::sleep_for(50ms);
    }
    ChildProcess keyboard({FindProgram("jack-keyboard")}, {jack, "DISPLAY=" + displayName}, dir / "jack-keyboard.log");
    // Settled: neither grew over the last second.
    auto resident = [&](ChildProcess& p) { return Field("/proc/" + std::to_string(p.Pid()) + "/status", "VmHWM"); };
    double last = -1, now = 0;
    for (auto until = Clock::now() + 60s; Clock::now() < until && now != last;) {
        last = now;
        std::this_thread::sleep_for(1s);
        if (!fluid.Running() || !keyboard.Running()) break;
        now = resident(fluid) + resident(keyboard);
    }
    const double fluidMb = resident(fluid), keyboardMb = resident(keyboard);
    fluid.Stop(5s);
    keyboard.Stop(5s);
    xvfb.Stop(5s);
    std::filesystem::remove_all(dir);
    if (fluidMb <= 0 || keyboardMb <= 0) {
        std::printf("the peer: not measured (FluidSynth or jack-keyboard did not stay up)\n");
        return 0;
    }
    std::printf("the peer: FluidSynth %.1f MB + jack-keyboard %.1f MB (peak resident of each)\n", fluidMb, keyboardMb);
    return fluidMb + keyboardMb;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool peer = true;
    RuntimeConfig config = ClavisConfig();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-peer") == 0) {
            peer = false;
        } else if (std::strcmp(argv[i], "--loops-ahead") == 0) {
            config.loopsWhenChosen = false;
        } else {
            std::fprintf(stderr, "usage: %s [--no-peer] [--loops-ahead]\n", argv[0]);
            return 2;
        }
    }
    const auto folder = std::filesystem::temp_directory_path() / ("clavis-memory-bench-settings-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    double startup = 0, peak = 0, allLoopsPeak = 0;
    {
        EngineOptions options;
        options.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
        options.settingsFile = folder / "settings.json";
        options.noWindow = true;  // as the app runs (samples are not waited for)
        options.audio = "none";
        options.midi = "virtual";
        Engine engine(options, config);
        RegisterAppTypes(engine.Registry());
        if (Status loaded = engine.LoadScene("scenes/piano.json"); !loaded) {
            std::fprintf(stderr, "%s\n", loaded.Message().c_str());
            return 1;
        }
        engine.Frame(1.0f / 60);
        audio::InstrumentBank* bank = engine.Bank();
        audio::ClipLibrary* library = engine.GetScene().Service<audio::ClipLibrary>();
        // Start-up is over once what it renders ahead (the first piano, the loops) is done.
        RunUntil(engine, [] { return false; }, 4000ms);
        startup = Field("/proc/self/status", "VmRSS");
        Figure("resident at the end of start-up", startup, "(target < 150 MB)");
        Breakdown(bank, library);

        GameObject* manager = engine.GetScene().FindByPath("/ActiveKeyManager");
        Component* selector = manager ? manager->GetComponent<ActiveKeyManagerScript>() : nullptr;
        if (!selector || !bank) {
            std::fprintf(stderr, "no instrument selector or bank in the scene\n");
            return 1;
        }
        const double startupPeak = Field("/proc/self/status", "VmHWM");
        Figure("peak during start-up", startupPeak, "");
        for (const auto& instrument : ActiveKeyManagerScript::Instruments()) {
            engine.Registry().Call(*selector, std::string(instrument.name) + "Set");
            RunUntil(engine, [&] { return bank->IsReady(instrument.name); }, 5000ms);
            engine.Frame(1.0f / 60);
        }
        GameObject* drums = engine.GetScene().FindByPath("/DrumManager");
        Component* loops = drums ? drums->GetComponent<DrumManagerScript>() : nullptr;
        auto* loopSource = drums ? drums->GetComponent<audio::AudioSource>() : nullptr;
        if (!loops || !loopSource) {
            std::fprintf(stderr, "no loop player in the scene\n");
            return 1;
        }
        // A loop chosen: from the choice until its PCM is in (the sound starts in the
        // next audio block).
        auto choose = [&](const std::string& operation) {
            const auto chosen = Clock::now();
            engine.Registry().Call(*loops, operation);
            const auto& clip = loopSource->GetClip();
            RunUntil(engine, [&] { return clip && clip->IsReady(); }, 10000ms);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - chosen).count();
            RunUntil(engine, [] { return false; }, 200ms);
            return ms;
        };
        const double firstLoopMs = choose("Drum1Active");
        RunUntil(engine, [] { return false; }, 800ms);
        peak = Field("/proc/self/status", "VmHWM");
        Figure("peak after visiting all 36 instruments and starting a loop", peak, "(target <= 0.7 x the peer's)");
        std::printf("  now resident %.1f MB, of it:\n", Field("/proc/self/status", "VmRSS"));
        Breakdown(bank, library);
        std::printf("  the first loop chosen played after %.0f ms\n", firstLoopMs);

        // Every loop in turn, as a player trying them out would.
        std::vector<double> waits;
        for (const char* kind : {"Drum", "Chord"})
            for (int n = 1; n <= 12; ++n) waits.push_back(choose(kind + std::to_string(n) + "Active"));
        std::sort(waits.begin(), waits.end());
        allLoopsPeak = Field("/proc/self/status", "VmHWM");
        Figure("peak after also choosing each of the 24 loops", allLoopsPeak, "");
        std::printf("  now resident %.1f MB, of it:\n", Field("/proc/self/status", "VmRSS"));
        Breakdown(bank, library);
        std::printf("  a loop chosen played after: min %.0f, median %.0f, max %.0f ms\n", waits.front(), waits[waits.size() / 2],
                    waits.back());
    }
    std::filesystem::remove_all(folder);

    if (!peer) return 0;
    const double peerMb = PeerMegabytes();
    if (peerMb <= 0) return 0;
    std::printf("%-62s %8.1f MB\n", "the peer: a virtual keyboard and FluidSynth", peerMb);
    std::printf("%-62s %8.2f    (target <= 0.5; at most 0.7)\n", "Clavis's peak / the peer's", peak / peerMb);
    std::printf("%-62s %8.2f\n", "Clavis's peak after choosing every loop / the peer's", allLoopsPeak / peerMb);
    std::printf("%-62s %8.2f    (target < 150 MB: %s)\n", "Clavis's start-up / the peer's", startup / peerMb,
                startup < 150 ? "met" : "MISSED");
    return 0;
}

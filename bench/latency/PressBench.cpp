// clavis_press_bench [--presses N] [--periods 128,64] [--clavis PATH]
//
// Press -> sound of the computer keys and of the mouse in Clavis's window: on a
// JACK dummy server at 48 kHz, Clavis runs with its window under Xvfb; a probe
// presses through the X server (XTEST, by xdotool reading commands from a pipe)
// and listens on clavis:out_l. Each press is stamped on JACK's frame clock just
// before its command is written, so the figures include xdotool's own delay and
// one period of the probe's loop. Not a pass/fail test.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency/LatencyStats.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/LoopbackProbe.h"
#include "tests/jack/JackServer.h"
#include "tests/support/ClavisProcess.h"

using namespace std::chrono_literals;
using clavis::bench::LatencyStats;
using namespace clavis::test;

namespace {

constexpr int kRate = 48000;

struct Input {
    const char* name;
    std::string down, up;  // xdotool commands
};

void Run(int period, int presses, const std::string& clavisPath) {
    std::printf("\n== %d frames a period (%.2f ms) at %d Hz ==\n", period, period * 1000.0 / kRate, kRate);
    JackServer server(kRate, period);
    if (!server.Running()) {
        std::printf("  not measured: %s\n", server.Problem().c_str());
        return;
    }
    TempDir dir;
    const int number = 300 + static_cast<int>(getpid() % 300);
    const std::string display = ":" + std::to_string(number);
    ChildProcess xvfb({FindProgram("Xvfb"), display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"}, {}, dir / "xvfb.log");
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (!LiveClavis::WaitFor([&] { struct stat s; return ::stat(socket.c_str(), &s) == 0; }, 10s)) {
        std::printf("  not measured: Xvfb did not start\n");
        return;
    }
    ChildProcess clavis({clavisPath, "--audio", "jack", "--settings", (dir / "settings.json").string(), "--assets",
                         CLAVIS_DEFAULT_ASSETS_DIR},
                        {"JACK_DEFAULT_SERVER=" + server.Name(), "DISPLAY=" + display}, dir / "clavis.log");
    LoopbackProbe probe("press_probe", 0, 1, presses * 0.5 * 2 + 90.0);
    if (!probe.Ok() || !probe.WaitForPort("clavis:out_l", 60s) || !probe.Connect("clavis:out_l", probe.AudioInput(0))) {
        std::printf("  not measured: clavis:out_l did not appear\n%s\n", clavis.Log().c_str());
        return;
    }
    setenv("DISPLAY", display.c_str(), 1);
    FILE* xdotool = popen("xdotool - > /dev/null 2>&1", "w");
    if (!xdotool) {
        std::printf("  not measured: cannot run xdotool\n");
        return;
    }
    auto send = [&](const std::string& command) {
        std::fprintf(xdotool, "%s\n", command.c_str());
        std::fflush(xdotool);
    };
    // The pointer over the window gives it the keyboard (no window manager under Xvfb).
    send("mousemove 300 200");
    probe.StartRecording();
    // "T" plays C4; the mouse presses a white key low on the keyboard, away from the bar.
    const Input inputs[] = {{"computer key (T)", "keydown t", "keyup t"},
                            {"mouse (a white key)", "mousemove 300 660 mousedown 1", "mouseup 1 mousemove 300 200"}};
    // Warm-up: until C4 sounds (the piano renders after start).
    float peak = 0;
    for (auto until = std::chrono::steady_clock::now() + 120s; peak < 0.01f;) {
        if (std::chrono::steady_clock::now() > until || !clavis.Running()) {
            std::printf("  not measured: no sound during the warm-up\n%s\n", clavis.Log().c_str());
            pclose(xdotool);
            return;
        }
        uint64_t at = probe.Now();
        send(inputs[0].down);
        std::this_thread::sleep_for(100ms);
        send(inputs[0].up);
        probe.WaitRecordedUntil(at + probe.Frames(0.6), 10s);
        peak = probe.Take(0).Peak(at, at + probe.Frames(0.6));
    }
    std::this_thread::sleep_for(3s);  // other instruments render in the background
    for (const Input& input : inputs) {
        std::vector<uint64_t> pressed;
        probe.StartRecording();
        for (int i = 0; i < presses; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400 + (i * 37) % 100));  // anywhere in a frame
            pressed.push_back(probe.Now());
            send(input.down);
            std::this_thread::sleep_for(60ms);
            send(input.up);
        }
        probe.WaitRecordedUntil(pressed.back() + probe.Frames(0.6), 10s);
        Recording out = probe.Take(0);
        std::vector<int64_t> latencies;
        size_t skipped = 0;
        for (uint64_t at : pressed) {
            auto onset = out.FirstAbove(at, at + out.Seconds(0.2), peak * 0.001f);
            if (!onset || out.Peak(at - out.Seconds(0.05), at) > peak * 0.0005f) {
                ++skipped;
                continue;
            }
            latencies.push_back(static_cast<int64_t>(*onset - at));
        }
        LatencyStats x = LatencyStats::Of(std::move(latencies));
        std::printf("  %-22s %4zu presses: median %.2f ms, p1 %.2f, p99 %.2f, max %.2f (jitter %.2f ms); skipped %zu\n",
                    input.name, x.count, x.median * 1000.0 / kRate, x.p1 * 1000.0 / kRate, x.p99 * 1000.0 / kRate,
                    x.max * 1000.0 / kRate, x.Jitter() * 1000.0 / kRate, skipped);
        std::printf("  %-22s target: median <= 1 period + 2 ms (%.2f ms) %s\n", "",
                    period * 1000.0 / kRate + 2.0, x.count && x.median * 1000.0 / kRate <= period * 1000.0 / kRate + 2.0 ? "met" : "MISSED");
    }
    pclose(xdotool);
    clavis.Stop(10s);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int presses = 60;
    std::vector<int> periods{128, 64};
    std::string clavisPath = CLAVIS_BINARY_PATH;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--presses") presses = std::max(5, std::atoi(value().c_str()));
        else if (arg == "--periods") {
            periods.clear();
            std::string list = value();
            for (size_t at = 0; at < list.size();) {
                size_t comma = list.find(',', at);
                periods.push_back(std::atoi(list.substr(at, comma - at).c_str()));
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else if (arg == "--clavis") clavisPath = value();
        else {
            std::fprintf(stderr, "usage: %s [--presses N] [--periods 128,64] [--clavis PATH]\n", argv[0]);
            return 2;
        }
    }
    for (const char* program : {"jackd", "Xvfb", "xdotool"})
        if (FindProgram(program).empty()) {
            std::printf("clavis_press_bench: %s is not installed; nothing measured\n", program);
            return 0;
        }
    std::printf("Press -> sound in Clavis's window (XTEST through Xvfb, heard on clavis:out_l), %d presses each\n", presses);
    std::printf("(from the moment the probe writes the press to xdotool; one period of it the probe's loop)\n");
    for (int period : periods) Run(period, presses, clavisPath);
    return 0;
}

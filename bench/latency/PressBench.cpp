// clavis_press_bench [--presses N] [--periods 128,64] [--clavis PATH] [--soundfont PATH]
//
// Press -> sound of the computer keys, the mouse and touch in Clavis's window, beside a
// virtual keyboard (jack-keyboard) driving FluidSynth, in the same run: on a JACK
// dummy server at 48 kHz, Clavis runs with its window under one Xvfb and
// jack-keyboard under another; a probe presses through each X server (XTEST, by an
// xdotool per display reading commands from a pipe), one program after the other,
// and listens on clavis:out_l and FluidSynth's left output. Each press is stamped on
// JACK's frame clock just before its command is written, so the figures include
// xdotool's own delay and one period of the probe's loop. Touch: Clavis runs once more
// with SDL_MOUSE_TOUCH_EVENTS=1, so that SDL makes each mouse press a touch as well
// (SDL_FINGERDOWN, queued just ahead of the mouse's own event, and from there on the
// path a touch screen's events take); the peer, which has no touch, is pressed with
// the mouse beside it. Not a pass/fail test.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency/LatencyStats.h"
#include "bench/latency/XDisplay.h"
#include "tests/support/jack/ChildProcess.h"
#include "tests/support/jack/LoopbackProbe.h"
#include "tests/support/jack/JackServer.h"
#include "tests/support/ClavisProcess.h"

using namespace std::chrono_literals;
using clavis::bench::LatencyStats;
using clavis::bench::XDisplay;
using namespace clavis::test;

namespace {

constexpr int kRate = 48000;

struct Input {
    const char* name;
    std::string down[2], up[2];  // xdotool commands for Clavis and for the peer
    // Clavis turns its mouse presses into touches (SDL's synthesized touch events,
    // which take the path of a touch screen's from SDL on); the peer has no touch.
    bool touch = false;
};

// The peer's window: where jack-keyboard's keys are, from xdotool's look at it.
std::optional<std::pair<int, int>> PeerKeyPoint(const std::string& display) {
    const std::string command = "DISPLAY=" + display + " xdotool search --onlyvisible --name jack-keyboard getwindowgeometry --shell 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return std::nullopt;
    // One block of X=, Y=, WIDTH=, HEIGHT= per window found: the largest is the keyboard.
    char line[256];
    int x = -1, y = -1, width = -1, height = -1;
    int bestX = -1, bestY = -1, bestWidth = -1, bestHeight = -1;
    auto keep = [&] {
        if (width > 0 && height > 0 && width * height > bestWidth * bestHeight)
            bestX = x, bestY = y, bestWidth = width, bestHeight = height;
    };
    while (std::fgets(line, sizeof line, out)) {
        if (std::strncmp(line, "WINDOW=", 7) == 0) keep(), width = height = -1;
        std::sscanf(line, "X=%d", &x);
        std::sscanf(line, "Y=%d", &y);
        std::sscanf(line, "WIDTH=%d", &width);
        std::sscanf(line, "HEIGHT=%d", &height);
    }
    keep();
    pclose(out);
    x = bestX, y = bestY, width = bestWidth, height = bestHeight;
    if (x < 0 || width <= 0 || height <= 0) return std::nullopt;
    // Low on the keyboard, on a white key a third of the way along.
    return std::make_pair(x + width / 3 + 3, y + height - 8);
}

void Run(int period, int presses, const std::string& clavisPath, const std::string& soundFont) {
    std::printf("\n== %d frames a period (%.2f ms) at %d Hz ==\n", period, period * 1000.0 / kRate, kRate);
    JackServer server(kRate, period);
    if (!server.Running()) {
        std::printf("  not measured: %s\n", server.Problem().c_str());
        return;
    }
    TempDir dir;
    // Two displays a run, new numbers for each run: an X server just stopped may leave
    // its socket behind for a moment.
    static int runs = 0;
    const int number = 300 + static_cast<int>(getpid() % 100) * 6 + 2 * runs++;
    XDisplay clavisDisplay(number, dir / "xvfb-clavis.log");
    XDisplay peerDisplay(number + 1, dir / "xvfb-peer.log");
    if (!clavisDisplay.Ok() || !peerDisplay.Ok()) {
        std::printf("  not measured: Xvfb or xdotool did not start\n");
        return;
    }
    const std::string jack = "JACK_DEFAULT_SERVER=" + server.Name();
    auto startClavis = [&](bool touch) {
        std::vector<std::string> environment{jack, "DISPLAY=" + clavisDisplay.Name()};
        if (touch) environment.push_back("SDL_MOUSE_TOUCH_EVENTS=1");
        return std::make_unique<ChildProcess>(std::vector<std::string>{clavisPath, "--audio", "jack", "--settings",
                                                                       (dir / "settings.json").string(), "--assets",
                                                                       CLAVIS_DEFAULT_ASSETS_DIR},
                                              environment, dir / (touch ? "clavis-touch.log" : "clavis.log"));
    };
    std::unique_ptr<ChildProcess> clavis = startClavis(false);
    std::string shellPort = std::to_string(20000 + getpid() % 20000);
    ChildProcess fluid({FindProgram("fluidsynth"), "-a", "jack", "-m", "jack", "-s", "-i", "-r", std::to_string(kRate), "-R",
                        "0", "-C", "0", "-o", "shell.port=" + shellPort, soundFont},
                       {jack}, dir / "fluidsynth.log");
    ChildProcess keyboard({FindProgram("jack-keyboard")}, {jack, "DISPLAY=" + peerDisplay.Name()}, dir / "jack-keyboard.log");
    // MIDI out 0 silences FluidSynth between presses (its piano rings for seconds).
    LoopbackProbe probe("press_probe", 1, 2, presses * 2 * 0.5 * 2 + 120.0);
    if (!probe.Ok() || !probe.WaitForPort("clavis:out_l", 60s) || !probe.Connect("clavis:out_l", probe.AudioInput(0))) {
        std::printf("  not measured: clavis:out_l did not appear\n%s\n", clavis->Log().c_str());
        return;
    }
    std::vector<std::string> fluidMidi, fluidAudio, keyboardOut;
    LiveClavis::WaitFor([&] {
        fluidMidi = probe.Ports("^fluidsynth", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        fluidAudio = probe.Ports("^fluidsynth", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        keyboardOut = probe.Ports("^jack-keyboard", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        return !fluidMidi.empty() && !fluidAudio.empty() && !keyboardOut.empty();
    }, 60s);
    if (fluidMidi.empty() || fluidAudio.empty() || keyboardOut.empty()) {
        std::printf("  not measured: FluidSynth or jack-keyboard registered no ports\n%s\n%s\n", fluid.Log().c_str(),
                    keyboard.Log().c_str());
        return;
    }
    std::string fluidLeft = fluidAudio.front();
    for (const auto& name : fluidAudio)
        if (name.find("left") != std::string::npos) fluidLeft = name;
    if (!probe.Connect(keyboardOut.front(), fluidMidi.front()) || !probe.Connect(probe.MidiOutput(0), fluidMidi.front()) ||
        !probe.Connect(fluidLeft, probe.AudioInput(1))) {
        std::printf("  not measured: cannot connect jack-keyboard, FluidSynth and the probe\n");
        return;
    }
    auto peerKey = PeerKeyPoint(peerDisplay.Name());
    for (int tries = 0; !peerKey && tries < 50; ++tries) {
        std::this_thread::sleep_for(100ms);
        peerKey = PeerKeyPoint(peerDisplay.Name());
    }
    if (!peerKey) {
        std::printf("  not measured: jack-keyboard's window did not appear\n");
        return;
    }
    const std::string peerAt = "mousemove " + std::to_string(peerKey->first) + " " + std::to_string(peerKey->second);
    // The pointer over a window gives it the keyboard (no window manager under Xvfb).
    clavisDisplay.Send("mousemove 300 200");
    peerDisplay.Send(peerAt);
    XDisplay* displays[2] = {&clavisDisplay, &peerDisplay};
    // "T" plays C4 in Clavis, "Q" middle C in jack-keyboard; the mouse presses a white key
    // low on each keyboard.
    const std::string mouseDown = "mousemove 300 660 mousedown 1", mouseUp = "mouseup 1 mousemove 300 200";
    const Input inputs[] = {
        {"computer key", {"keydown t", "keydown q"}, {"keyup t", "keyup q"}},
        {"mouse", {mouseDown, peerAt + " mousedown 1"}, {mouseUp, "mouseup 1"}},
        {"touch", {mouseDown, peerAt + " mousedown 1"}, {mouseUp, "mouseup 1"}, true}};
    // Warm-up: until it sounds (the piano renders after start).
    float peaks[2] = {0, 0};
    auto warmUp = [&](int p) {
        for (auto until = std::chrono::steady_clock::now() + 120s; peaks[p] < 0.005f;) {
            if (std::chrono::steady_clock::now() > until || !clavis->Running() || !fluid.Running() || !keyboard.Running()) {
                std::printf("  not measured: no sound from %s during the warm-up (peak %.4f)\n%s\n", p == 0 ? "Clavis" : "the peer",
                            peaks[p], (p == 0 ? *clavis : keyboard).Log().c_str());
                return false;
            }
            probe.StartRecording();
            uint64_t at = probe.Now();
            displays[p]->Send(inputs[0].down[p]);
            std::this_thread::sleep_for(100ms);
            displays[p]->Send(inputs[0].up[p]);
            probe.Schedule(0, probe.Now() + probe.Frames(0.3), {0xB0, 120, 0});
            probe.WaitRecordedUntil(at + probe.Frames(0.6), 10s);
            peaks[p] = probe.Take(p).Peak(at, at + probe.Frames(0.6));
        }
        return true;
    };
    if (!warmUp(0) || !warmUp(1)) return;
    std::this_thread::sleep_for(3s);  // other instruments render in the background
    std::printf("  %-14s %-11s %6s %8s %8s %8s %8s %8s %8s\n", "input", "program", "presses", "min", "p1", "median", "p99",
                "max", "skipped");
    for (const Input& input : inputs) {
        if (input.touch) {
            // Clavis again, now with its mouse presses made touches.
            clavis->Stop(10s);
            LiveClavis::WaitFor([&] { return probe.Ports("^clavis:out_l$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput).empty(); }, 10s);
            clavis = startClavis(true);
            if (!probe.WaitForPort("clavis:out_l", 60s) || !probe.Connect("clavis:out_l", probe.AudioInput(0))) {
                std::printf("  not measured: clavis:out_l did not appear again\n%s\n", clavis->Log().c_str());
                break;
            }
            clavisDisplay.Send("mousemove 300 200");
            peaks[0] = 0;
            if (!warmUp(0)) break;
            std::this_thread::sleep_for(3s);
        }
        std::vector<uint64_t> pressed[2];
        probe.StartRecording();
        for (int i = 0; i < presses; ++i) {
            for (int p = 0; p < 2; ++p) {  // one after the other, Clavis first
                std::this_thread::sleep_for(std::chrono::milliseconds(200 + (i * 37) % 100));  // anywhere in a frame
                pressed[p].push_back(probe.Now());
                displays[p]->Send(input.down[p]);
                std::this_thread::sleep_for(60ms);
                displays[p]->Send(input.up[p]);
                if (p == 1) probe.Schedule(0, probe.Now() + probe.Frames(0.1), {0xB0, 120, 0});
            }
        }
        probe.WaitRecordedUntil(pressed[1].back() + probe.Frames(0.6), 10s);
        LatencyStats stats[2];
        for (int p = 0; p < 2; ++p) {
            Recording out = probe.Take(p);
            std::vector<int64_t> latencies;
            size_t skipped = 0;
            for (uint64_t at : pressed[p]) {
                auto onset = out.FirstAbove(at, at + out.Seconds(0.2), peaks[p] * 0.001f);
                if (!onset || out.Peak(at - out.Seconds(0.05), at) > peaks[p] * 0.0005f) {
                    ++skipped;
                    continue;
                }
                latencies.push_back(static_cast<int64_t>(*onset - at));
            }
            stats[p] = LatencyStats::Of(std::move(latencies));
            const LatencyStats& x = stats[p];
            auto ms = [](int64_t frames) { return frames * 1000.0 / kRate; };
            std::printf("  %-14s %-11s %6zu %8.2f %8.2f %8.2f %8.2f %8.2f %8zu   ms\n", input.name,
                        p == 0 ? "Clavis" : "peer", x.count, ms(x.min), ms(x.p1), ms(x.median), ms(x.p99), ms(x.max), skipped);
        }
        const double clavisMs = stats[0].median * 1000.0 / kRate, peerMs = stats[1].median * 1000.0 / kRate;
        const double floorMs = 2 * period * 1000.0 / kRate + 1.0;  // the probe's period, the audio period and 1 ms
        std::printf("  %-14s median Clavis / peer %.2f; target: median <= the peer's (%.2f ms) %s, "
                    "<= 2 periods + 1 ms (%.2f ms) %s\n",
                    "", stats[1].median > 0 ? clavisMs / peerMs : 0.0, peerMs,
                    stats[0].count && stats[1].count && clavisMs <= peerMs ? "met" : "MISSED", floorMs,
                    stats[0].count && clavisMs <= floorMs ? "met" : "MISSED");
    }
    clavis->Stop(10s);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int presses = 60;
    std::vector<int> periods{128, 64};
    std::string clavisPath = CLAVIS_BINARY_PATH;
    std::string soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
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
        else if (arg == "--soundfont") soundFont = value();
        else {
            std::fprintf(stderr, "usage: %s [--presses N] [--periods 128,64] [--clavis PATH] [--soundfont PATH]\n", argv[0]);
            return 2;
        }
    }
    for (const char* program : {"jackd", "Xvfb", "xdotool", "fluidsynth", "jack-keyboard"})
        if (FindProgram(program).empty()) {
            std::printf("clavis_press_bench: %s is not installed; nothing measured\n", program);
            return 0;
        }
    std::printf("Press -> sound in Clavis's window and in jack-keyboard driving FluidSynth (the peer), interleaved\n"
                "(XTEST through an Xvfb each, heard on JACK), %d presses each\n", presses);
    std::printf("(from the moment the probe writes the press to xdotool; one period of it the probe's loop)\n");
    for (int period : periods) Run(period, presses, clavisPath, soundFont);
    return 0;
}

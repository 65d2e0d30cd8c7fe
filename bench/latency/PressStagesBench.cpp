// clavis_press_stages_bench [--presses N] [--periods 128,64]
//
// Where the time of a press goes, stage by stage. Clavis runs in this process, as the
// program does (its window under an Xvfb of its own, sound on a JACK dummy server at
// 48 kHz); an xdotool presses a computer key, the mouse and (SDL's synthesized touch
// events) a touch through that X server, and a probe listens on clavis:out_l. Each
// press is stamped on its way:
//   written  the probe writes the command to xdotool (JACK's frame clock);
//   read     SDL takes the event off the X connection into its queue, on Clavis's main
//            thread (an SDL event watch, on the steady clock);
//   played   the key's script plays the note (the audio engine asks for the play's
//            time: the runtime's own answer, stamped);
//   heard    the note's first sample reaches the probe (its frame; the probe runs after
//            Clavis in the same JACK cycle).
// The timed start places a note one audio callback after the event's moment, which is
// SDL's stamp of the event in whole milliseconds; the bench shows that moment against
// "read". Not a pass/fail test.
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppTypes.h"
#include "app/ClavisConfig.h"
#include "bench/latency/LatencyStats.h"
#include "bench/latency/XDisplay.h"
#include "engine/audio/AudioEngine.h"
#include "engine/input/InputMoment.h"
#include "engine/platform/Engine.h"
#include "tests/support/TempDir.h"
#include "tests/support/jack/JackServer.h"
#include "tests/support/jack/LoopbackProbe.h"

using namespace std::chrono_literals;
using namespace clavis;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 48000;

// Of the last press, on the steady clock (set on the main thread, read by the driver):
// when SDL queued it, when the key's script played its note, and the event's moment
// the note was timed from.
std::atomic<int64_t> gReadNanos{0}, gPlayedNanos{0}, gMomentNanos{0};

int64_t Nanos(Clock::time_point t) { return t.time_since_epoch().count(); }

int StampPress(void*, SDL_Event* event) {
    const bool press = (event->type == SDL_KEYDOWN && !event->key.repeat) ||
                       (event->type == SDL_MOUSEBUTTONDOWN && event->button.which != SDL_TOUCH_MOUSEID) ||
                       event->type == SDL_FINGERDOWN;
    if (press && gReadNanos.load(std::memory_order_relaxed) == 0)  // the first of a press (a touch comes before its mouse event)
        gReadNanos.store(Nanos(Clock::now()), std::memory_order_release);
    return 1;
}

struct Input {
    const char* name;
    const char* down;
    const char* up;
    bool touch;
};

struct Stages {
    std::vector<int64_t> toRead, toPlayed, toHeard, moment, total;  // frames
};

void Print(const char* input, const char* stage, std::vector<int64_t> frames) {
    const bench::LatencyStats x = bench::LatencyStats::Of(std::move(frames));
    auto ms = [](int64_t f) { return f * 1000.0 / kRate; };
    std::printf("  %-13s %-44s %6zu %8.2f %8.2f %8.2f %8.2f   ms\n", input, stage, x.count, ms(x.min), ms(x.median), ms(x.p99), ms(x.max));
}

// Presses through `display` while Clavis runs on the main thread; quits it at the end.
void Drive(Engine& engine, bench::XDisplay& display, int presses) {
    auto quit = [&] {
        engine.QuitRequested().Request();
        engine.MainThread().Post([] {});
    };
    test::LoopbackProbe probe("stages_probe", 0, 1, presses * 3 * 0.9 + 120.0);
    if (!probe.Ok() || !probe.WaitForPort("clavis:out_l", 60s) || !probe.Connect("clavis:out_l", probe.AudioInput(0))) {
        std::printf("  not measured: clavis:out_l did not appear\n");
        return quit();
    }
    display.Send("mousemove 300 200");  // the pointer over the window gives it the keyboard
    float peak = 0;
    for (auto until = Clock::now() + 120s; peak < 0.005f && Clock::now() < until;) {
        probe.StartRecording();
        const uint64_t at = probe.Now();
        display.Send("keydown t");
        std::this_thread::sleep_for(100ms);
        display.Send("keyup t");
        probe.WaitRecordedUntil(at + probe.Frames(0.6), 10s);
        peak = probe.Take(0).Peak(at, at + probe.Frames(0.6));
    }
    if (peak < 0.005f) {
        std::printf("  not measured: no sound during the warm-up\n");
        return quit();
    }
    std::this_thread::sleep_for(3s);  // other instruments render in the background
    SDL_AddEventWatch(StampPress, nullptr);
    const Input inputs[] = {{"computer key", "keydown t", "keyup t", false},
                            {"mouse", "mousemove 300 660 mousedown 1", "mouseup 1 mousemove 300 200", false},
                            {"touch", "mousemove 300 660 mousedown 1", "mouseup 1 mousemove 300 200", true}};
    for (const Input& input : inputs) {
        const bool touch = input.touch;
        engine.MainThread().Post([touch] { SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, touch ? "1" : "0"); });
        std::vector<uint64_t> written;
        std::vector<std::optional<int64_t>> read, played, moments;  // frames after written
        probe.StartRecording();
        for (int i = 0; i < presses; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700 + (i * 37) % 100));  // anywhere in a frame
            gReadNanos.store(0, std::memory_order_release);
            gPlayedNanos.store(0, std::memory_order_release);
            const int64_t writtenAt = Nanos(Clock::now());
            written.push_back(probe.Now());
            display.Send(input.down);
            std::this_thread::sleep_for(60ms);
            auto since = [&](const std::atomic<int64_t>& stamp) {
                const int64_t nanos = stamp.load(std::memory_order_acquire);
                return nanos == 0 ? std::nullopt : std::optional<int64_t>((nanos - writtenAt) * kRate / 1000000000);
            };
            read.push_back(since(gReadNanos));
            played.push_back(since(gPlayedNanos));
            moments.push_back(since(gMomentNanos));
            display.Send(input.up);
        }
        probe.WaitRecordedUntil(written.back() + probe.Frames(0.6), 10s);
        const test::Recording out = probe.Take(0);
        Stages stages;
        size_t skipped = 0;
        for (size_t i = 0; i < written.size(); ++i) {
            const uint64_t at = written[i];
            auto onset = out.FirstAbove(at, at + out.Seconds(0.2), peak * 0.001f);
            if (!onset || !read[i] || !played[i] || !moments[i] || out.Peak(at - out.Seconds(0.05), at) > peak * 0.0005f) {
                ++skipped;
                continue;
            }
            const int64_t total = static_cast<int64_t>(*onset - at);
            stages.toRead.push_back(*read[i]);
            stages.toPlayed.push_back(*played[i] - *read[i]);
            stages.toHeard.push_back(total - *played[i]);
            stages.moment.push_back(*moments[i] - *read[i]);
            stages.total.push_back(total);
        }
        Print(input.name, "written -> read (xdotool, X server, wake)", stages.toRead);
        Print("", "read -> played (the frame, the key's script)", stages.toPlayed);
        Print("", "played -> heard (timed start, block, JACK)", stages.toHeard);
        Print("", "  (the note's moment - read: SDL's ms stamp)", stages.moment);
        Print("", "written -> heard", stages.total);
        if (skipped) std::printf("  %-13s %zu presses skipped (not heard, not seen by SDL, or heard over a ringing note)\n", "", skipped);
    }
    SDL_DelEventWatch(StampPress, nullptr);
    quit();
}

void Run(int period, int presses) {
    std::printf("\n== %d frames a period (%.2f ms) at %d Hz ==\n", period, period * 1000.0 / kRate, kRate);
    test::JackServer server(kRate, period);
    if (!server.Running()) {
        std::printf("  not measured: %s\n", server.Problem().c_str());
        return;
    }
    test::TempDir dir;
    static int runs = 0;
    const int number = 400 + static_cast<int>(getpid() % 100) * 3 + runs++;
    bench::XDisplay display(number, dir.path / "xvfb.log");
    if (!display.Ok()) {
        std::printf("  not measured: Xvfb or xdotool did not start\n");
        return;
    }
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
    EngineOptions options;
    options.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
    options.settingsFile = dir.path / "settings.json";
    options.audio = "jack";
    Engine engine(options, ClavisConfig());
    RegisterAppTypes(engine.Registry());
    if (Status loaded = engine.LoadScene("scenes/piano.json"); !loaded) {
        std::printf("  not measured: %s\n", loaded.Message().c_str());
        return;
    }
    // The runtime's own source of a play's time, for presses (this bench sends no MIDI),
    // stamping when each is played.
    const InputMoment* moment = engine.GetScene().Service<InputMoment>();
    engine.Audio().SetInputTimeSource([moment]() -> audio::PlayTime {
        if (!moment || moment->Current() == InputMoment::TimePoint{}) return {};
        if (gPlayedNanos.load(std::memory_order_relaxed) == 0) {
            gMomentNanos.store(Nanos(moment->Current()), std::memory_order_relaxed);
            gPlayedNanos.store(Nanos(Clock::now()), std::memory_order_release);
        }
        return audio::PlayTime::AtSteady(moment->Current());
    });
    std::printf("  %-13s %-44s %6s %8s %8s %8s %8s\n", "input", "stage", "presses", "min", "median", "p99", "max");
    std::thread driver([&] { Drive(engine, display, presses); });
    engine.Run();
    driver.join();
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int presses = 40;
    std::vector<int> periods{128, 64};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--presses" && !value.empty()) {
            presses = std::max(5, std::atoi(value.c_str()));
            ++i;
        } else if (arg == "--periods" && !value.empty()) {
            periods.clear();
            for (size_t at = 0; at < value.size();) {
                const size_t comma = value.find(',', at);
                periods.push_back(std::atoi(value.substr(at, comma - at).c_str()));
                at = comma == std::string::npos ? value.size() : comma + 1;
            }
            ++i;
        } else {
            std::fprintf(stderr, "usage: %s [--presses N] [--periods 128,64]\n", argv[0]);
            return 2;
        }
    }
    for (const char* program : {"jackd", "Xvfb", "xdotool"})
        if (test::FindProgram(program).empty()) {
            std::printf("clavis_press_stages_bench: %s is not installed; nothing measured\n", program);
            return 0;
        }
    std::printf("Press -> sound in Clavis's window, stage by stage (XTEST through Xvfb, heard on JACK), %d presses each\n", presses);
    for (int period : periods) Run(period, presses);
    return 0;
}

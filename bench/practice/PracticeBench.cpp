// The Practice panel's costs, each beside its target:
//  - falling notes: main-thread CPU time of a frame (the scene's frame, then the
//    software renderer drawing what changed) at 1920x1080 while a piece falls, as a
//    share of one core at 60 frames a second (target: at most 15 %), beside the same
//    screen with nothing falling;
//  - key presses while the notes fall: the CPU time of a frame in which a key goes
//    down and another comes up, with and without the notes falling (the time a press
//    waits behind the frame: what the notes add to its latency);
//  - Wait mode: frames from the frame that sees the right key until the notes move
//    (target: the next one).
//
//   clavis_practice_bench [--frames N] [--size WxH]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppTypes.h"
#include "app/ClavisConfig.h"
#include "engine/core/Scene.h"
#include "engine/platform/Engine.h"
#include "engine/render/UiRenderer.h"
#include "engine/runtime/Runtime.h"
#include "keyboard/KeyScript.h"
#include "practice/PracticeScript.h"

using namespace clavis;

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures {
    double mean, p99;
};

Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    return {sum / double(ms.size()), ms[std::min(ms.size() - 1, size_t(0.99 * double(ms.size())))]};
}

struct Bench {
    explicit Bench(int width, int height) {
        EngineOptions options;
        options.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
        options.settingsFile = "/tmp/clavis-practice-bench-settings.json";
        options.headless = true;
        options.loadInstruments = false;  // drawing and logic only: the keys sound nothing
        options.width = width;
        options.height = height;
        engine = std::make_unique<Engine>(options, ClavisConfig());
        RegisterAppTypes(engine->Registry());
        Status loaded = engine->GetRuntime().LoadScene("scenes/piano.json");
        if (!loaded) {
            std::fprintf(stderr, "%s\n", loaded.Message().c_str());
            std::exit(1);
        }
        auto made = engine->GetRuntime().HeadlessRenderer();
        if (!made) {
            std::fprintf(stderr, "%s\n", made.Message().c_str());
            std::exit(1);
        }
        renderer = made.Value();
        Frame();
        practice = engine->GetScene().FindByPath("/Practice")->GetComponent<practice::PracticeScript>();
    }
    // One frame of 1/60 s and its drawing; its main-thread CPU time in ms.
    double Frame() {
        double start = ThreadCpuMs();
        engine->Frame(1.0f / 60);
        renderer->Render();
        return ThreadCpuMs() - start;
    }
    KeyScript& Key(const std::string& name) {
        return *engine->GetScene().FindByPath("/Canvas/Keyboard/Viewport/keysPanel/" + name)->GetComponent<KeyScript>();
    }

    std::unique_ptr<Engine> engine;
    UiRenderer* renderer = nullptr;
    practice::PracticeScript* practice = nullptr;
};

// Frames in which one key of C4..B4 goes down and the one before comes up.
Figures Presses(Bench& bench, int frames) {
    const char* names[] = {"C4", "D4", "E4", "F4", "G4", "A4", "B4"};
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        bench.Key(names[i % 7]).SoundPlay();
        bench.Key(names[(i + 6) % 7]).SoundStop();
        ms.push_back(bench.Frame());
    }
    return Summarise(ms);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600, width = 1920, height = 1080;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
    }
    Bench bench(width, height);
    auto run = [&](int n) {
        std::vector<double> ms;
        for (int i = 0; i < n; ++i) ms.push_back(bench.Frame());
        return Summarise(ms);
    };
    Figures idle = run(frames);
    Figures pressesAlone = Presses(bench, frames);

    // The busiest starting piece, both hands playing themselves, looped.
    bench.practice->OpenPiece(2);
    bench.practice->SetMode(0);
    bench.practice->StartRun();
    bench.practice->Player().SetLoopRange(0, bench.practice->Player().GetPiece().length);
    run(30);
    Figures falling = run(frames);
    Figures pressesFalling = Presses(bench, frames);
    bench.practice->StopRun();

    // Wait: the right hand's study waits at its first note (C4) from the start.
    bench.practice->OpenPiece(3);
    bench.practice->SetMode(1);
    bench.practice->StartRun();
    run(10);
    const double waitedAt = bench.practice->Player().Position();
    bench.Key("C4").SoundPlay();  // as the key's own Update does in the frame that sees it
    int framesToMove = 0;
    while (bench.practice->Player().Position() <= waitedAt && framesToMove < 100) {
        bench.Frame();
        ++framesToMove;
    }

    std::printf("practice bench at %dx%d, software renderer, %d frames each (main-thread CPU per frame)\n", width, height, frames);
    std::printf("  idle screen            mean %.3f ms  p99 %.3f ms  = %.1f %% of a core at 60 fps\n", idle.mean, idle.p99, idle.mean * 6);
    std::printf("  notes falling          mean %.3f ms  p99 %.3f ms  = %.1f %% of a core at 60 fps (target <= 15 %%)\n", falling.mean,
                falling.p99, falling.mean * 6);
    std::printf("  key frames, alone      mean %.3f ms  p99 %.3f ms\n", pressesAlone.mean, pressesAlone.p99);
    std::printf("  key frames, falling    mean %.3f ms  p99 %.3f ms  (+%.3f ms a press waits at most)\n", pressesFalling.mean,
                pressesFalling.p99, pressesFalling.p99 - pressesAlone.p99);
    std::printf("  wait mode              the notes move %d frame(s) after the right key (target 1)\n", framesToMove);
    return falling.mean * 6 <= 15 && framesToMove == 1 ? 0 : 1;
}

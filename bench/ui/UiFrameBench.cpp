// Frame cost of the piano screen with the software renderer, at one or more
// screen sizes.
//
//   clavis_ui_bench [WxH ...] [--frames N]     (default: 800x480 1280x720 1920x1080 3840x2160)
//
// Scenarios (each frame: the scene's frame, then the renderer):
//   keys     ten keys held at a time, pressed and released in turn: each frame one
//            key goes down (pointer down, pressed colour) and one comes up
//   idle     nothing changes
//   full     everything redrawn each frame (a panel sliding, a zoom drag)
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiTree.h"
#include "engine/ui/UiTypes.h"
#include "engine/ui/Canvas.h"

using namespace clavis;
using Clock = std::chrono::steady_clock;

namespace {

// Times in microseconds, over the frames of one scenario.
struct Figures {
    double p50, p99, max, mean;
};

// Takes a copy to sort and needs at least one value. The index is q times the count, rounded down
// and capped at the last element: 2000 frames give element 1000 for p50 and 1980 for p99, while
// 100 frames give element 99 for p99, which is the maximum.
Figures Summarise(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))]; };
    return {at(0.50), at(0.99), us.back(), sum / static_cast<double>(us.size())};
}


struct SizeFigures {
    Figures keys, idle, full;
    double keyPixels;  // pixels drawn per key frame, mean
    unsigned long long partial;
};

// Builds registry, scene and renderer afresh for each size, so no state of theirs carries over
// from the size before. If the scene or the renderer cannot be made, the whole program ends with
// exit code 1.
SizeFigures RunAtSize(int width, int height, int frames) {
    TypeRegistry registry;
    RegisterUiTypes(registry);
    Scene scene(registry);
    UiContext ui(scene);
    EventSystem events(ui);
    SceneLoader loader(scene, CLAVIS_SOURCE_DIR "/assets");
    Status status = loader.LoadScene("scenes/piano_layout.json");
    if (!status) {
        std::fprintf(stderr, "%s\n", status.Message().c_str());
        std::exit(1);
    }
    auto made = UiRenderer::CreateHeadless(ui, width, height, CLAVIS_SOURCE_DIR "/assets");
    if (!made) {
        std::fprintf(stderr, "%s\n", made.Message().c_str());
        std::exit(1);
    }
    UiRenderer& renderer = *made.Value();
    for (const char* tag : {"DoReMi", "CDE1", "CDE2", "OnlyDo", "OnlyC"})
        for (GameObject* label : scene.FindObjectsWithTag(tag)) label->SetActive(false);
    // One untimed frame before the key rectangles are read, which also keeps the first full
    // drawing out of the figures.
    scene.RunFrame(1.0f / 60);
    renderer.Render();

    // The keys in note order with a point on each (window pixels) and their two colours.
    const char* names[] = {"C", "Cs", "D", "Ds", "E", "F", "Fs", "G", "Gs", "A", "As", "B"};
    struct Key {
        Image* image;
        Vec2 point;
        Color rest, pressed;
    };
    std::vector<Key> keys;
    // 37 notes, from 36 (\"C2\") to 72 (\"C5\"). Note 61, for example, gives 61 % 12 = 1, \"Cs\",
    // and 61 / 12 - 1 = 4, so the object is \"Cs4\".
    for (int note = 36; note <= 72; ++note) {
        std::string path = std::string("/Canvas/Keyboard/Viewport/keysPanel/") + names[note % 12] + std::to_string(note / 12 - 1);
        GameObject* key = scene.FindByPath(path);
        UiNode node;
        UiTree::NodeOf(*key, node);
        Rect r = node.worldRect;
        // Black keys are told by their dark resting colour, so this must be read before any key is
        // coloured as pressed.
        bool black = key->GetComponent<Image>()->GetColor().r < 0.5f;
        // A black key is hit at its centre, a white one a tenth of its height above its lower
        // edge, where no black key lies over it.
        Vec2 point{r.Center().x, black ? r.Center().y : r.Bottom() - r.h * 0.1f};
        keys.push_back({key->GetComponent<Image>(), node.canvas->CanvasToWindow(point), key->GetComponent<Image>()->GetColor(),
                        black ? Color{0.18f, 0.44f, 0.84f, 1} : Color{0.56f, 0.72f, 1.0f, 1}});
    }

    double pixels = 0;
    // Runs one scenario: change(i), the scene's frame and the drawing are timed together. The
    // shared pixel sum starts from 0 in each scenario, so whoever wants it must read it before the
    // next call.
    auto timeFrames = [&](auto&& change) {
        std::vector<double> us;
        us.reserve(static_cast<size_t>(frames));
        pixels = 0;
        for (int i = 0; i < frames; ++i) {
            auto start = Clock::now();
            change(i);
            scene.RunFrame(1.0f / 60);
            renderer.Render();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            pixels += static_cast<double>(renderer.GetStats().lastPixelCount);
        }
        return Summarise(us);
    };

    // One key goes down each frame and another comes up: the frames of typing.
    const int held = 10;
    SizeFigures out;
    auto partialBefore = renderer.GetStats().partialRedraws;
    // Frames 0 to 9 only press. In frame 10 key 10 goes down and key 0 comes up, and from then on
    // ten keys are held after each frame. Key 0 goes down again in frame 37, long after its
    // release.
    out.keys = timeFrames([&](int i) {
        Key& down = keys[static_cast<size_t>(i % 37)];
        // The key's index doubles as the pointer id, so the release below ends the very press that
        // began here.
        events.PointerDown(i % 37, down.point.x, down.point.y);
        down.image->SetColor(down.pressed);
        // Adding 37 * 1000 keeps the left side of % positive while i is below 10; a negative
        // remainder would be no valid index.
        int upIndex = (i - held + 37 * 1000) % 37;
        if (i >= held) {
            Key& up = keys[static_cast<size_t>(upIndex)];
            events.PointerUp(upIndex, up.point.x, up.point.y);
            up.image->SetColor(up.rest);
        }
    });
    // Read here because the idle scenario resets the sum.
    out.keyPixels = pixels / frames;
    // The renderer counts from its creation, so the scenario's share is the difference.
    out.partial = renderer.GetStats().partialRedraws - partialBefore;
    // The last ten keys stay down through this scenario and the next; nothing about them changes
    // any more.
    out.idle = timeFrames([](int) {});
    out.full = timeFrames([&](int) { renderer.Invalidate(); });
    return out;
}

}  // namespace

// Sizes and --frames may come in any order. Sizes must lie between 64 and 8192 on both sides, and
// the frame count is raised to at least 100. Any other argument, including --frames with no number
// after it, prints the usage and returns 2.
int main(int argc, char** argv) {
    int frames = 2000;
    std::vector<std::pair<int, int>> sizes;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        int w = 0, h = 0;
        if (arg == "--frames" && i + 1 < argc) {
            frames = std::max(100, std::atoi(argv[++i]));
        } else if (std::sscanf(arg.c_str(), "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 8192 && h <= 8192) {
            sizes.emplace_back(w, h);
        } else {
            std::fprintf(stderr, "usage: clavis_ui_bench [WxH ...] [--frames N]\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {{800, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};

    std::printf("piano screen, software renderer on a headless surface, %d frames a scenario\n", frames);
    std::printf("keys: one key down and one up each frame; full: everything redrawn each frame\n\n");
    std::printf("%-10s %10s %10s %14s %10s %10s %10s\n", "size", "keys p50", "keys p99", "px/key frame", "full p50", "full p99", "idle p50");
    for (auto [w, h] : sizes) {
        SizeFigures f = RunAtSize(w, h, frames);
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", w, h);
        std::printf("%-10s %8.1f us %8.1f us %14.0f %8.1f us %8.1f us %8.1f us   (partial redraws %llu of %d)\n", size, f.keys.p50,
                    f.keys.p99, f.keyPixels, f.full.p50, f.full.p99, f.idle.p50, f.partial, frames);
    }
    return 0;
}

// Frame cost of the piano screen at 1280x720 with the software renderer.
//
//   clavis_ui_bench [frames]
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
#include "engine/ui/UiTypes.h"

using namespace clavis;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double p50, p99, max, mean;
};

Figures Summarise(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))]; };
    return {at(0.50), at(0.99), us.back(), sum / static_cast<double>(us.size())};
}

void Print(const char* name, const Figures& f, const char* target) {
    std::printf("%-6s p50 %8.1f us   p99 %8.1f us   max %8.1f us   mean %8.1f us   %s\n", name, f.p50, f.p99, f.max, f.mean, target);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
    TypeRegistry registry;
    RegisterUiTypes(registry);
    Scene scene(registry);
    UiContext ui(scene);
    EventSystem events(ui);
    SceneLoader loader(scene, CLAVIS_SOURCE_DIR "/assets");
    Status status = loader.LoadScene("scenes/piano_layout.json");
    if (!status) {
        std::fprintf(stderr, "%s\n", status.Message().c_str());
        return 1;
    }
    auto made = UiRenderer::CreateHeadless(ui, 1280, 720, CLAVIS_SOURCE_DIR "/assets");
    if (!made) {
        std::fprintf(stderr, "%s\n", made.Message().c_str());
        return 1;
    }
    UiRenderer& renderer = *made.Value();
    for (const char* tag : {"DoReMi", "CDE1", "CDE2", "OnlyDo", "OnlyC"})
        for (GameObject* label : scene.FindObjectsWithTag(tag)) label->SetActive(false);
    scene.RunFrame(1.0f / 60);
    renderer.Render();

    // The keys in note order with a point on each and their two colours.
    const char* names[] = {"C", "Cs", "D", "Ds", "E", "F", "Fs", "G", "Gs", "A", "As", "B"};
    struct Key {
        Image* image;
        Vec2 point;
        Color rest, pressed;
    };
    std::vector<Key> keys;
    for (int note = 36; note <= 72; ++note) {
        std::string path = std::string("/Canvas/Keyboard/Viewport/keysPanel/") + names[note % 12] + std::to_string(note / 12 - 1);
        GameObject* key = scene.FindByPath(path);
        Rect r = key->GetComponent<RectTransform>()->GetWorldRect();
        bool black = r.h < 500;
        keys.push_back({key->GetComponent<Image>(), {r.Center().x, black ? r.Center().y : r.Bottom() - 60},
                        key->GetComponent<Image>()->GetColor(),
                        black ? Color{0.18f, 0.44f, 0.84f, 1} : Color{0.56f, 0.72f, 1.0f, 1}});
    }

    auto timeFrames = [&](auto&& change) {
        std::vector<double> us;
        us.reserve(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            auto start = Clock::now();
            change(i);
            scene.RunFrame(1.0f / 60);
            renderer.Render();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        return Summarise(us);
    };

    const int held = 10;
    Figures keysFigures = timeFrames([&](int i) {
        Key& down = keys[static_cast<size_t>(i % 37)];
        events.PointerDown(i % 37, down.point.x, down.point.y);
        down.image->SetColor(down.pressed);
        int upIndex = (i - held + 37 * 1000) % 37;
        if (i >= held) {
            Key& up = keys[static_cast<size_t>(upIndex)];
            events.PointerUp(upIndex, up.point.x, up.point.y);
            up.image->SetColor(up.rest);
        }
    });
    auto partial = renderer.GetStats().partialRedraws;
    Figures idle = timeFrames([](int) {});
    Figures full = timeFrames([&](int) { renderer.Invalidate(); });

    std::printf("piano screen 1280x720, %s, %d frames a scenario\n", renderer.BackendName().c_str(), frames);
    Print("keys", keysFigures, "target: p99 < 2000 us");
    Print("idle", idle, "");
    Print("full", full, "");
    double idleShare = idle.mean * 60 / 1e6 * 100;
    std::printf("idle at 60 frames/s: %.3f %% of one core for the UI's part of a frame (target: the whole idle window < 1 %%)\n", idleShare);
    std::printf("partial redraws during 'keys': %llu\n", static_cast<unsigned long long>(partial));
    return 0;
}

// Cost of the pop-ups on the main thread, over the piano's screen (software renderer,
// 1280x720):
//   first   the first facade call of each pop-up: template copy, registration, show
//           (the calendar's includes making its 42 day buttons)
//   show    later shows of the live copy (median and worst of 200, each followed by
//           its hide or answer)
//   frames  allocations in the frames (scene frame + drawing) while a pop-up is
//           merely shown: the loading overlay in message mode (its dots step every
//           0.5 s), the dialogue, the calendar
//
//   clavis_popup_bench [--frames N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/core/DateTime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiTypes.h"
#include "ui/popups/PopUpTypes.h"
#include "ui/popups/UniversalPopUps.h"
#include "ui/popups/UniversalCalendarPopUp.h"
#include "ui/popups/UniversalLoading.h"

namespace {
std::atomic<long> allocations{0};
}

// Counts calls, not bytes. The standard library's array and nothrow forms of new forward here by
// default, so they count too; direct malloc calls and over-aligned allocations do not.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer a request for 0 bytes with null, which would be taken for running out of
    // memory, so at least one byte is asked for.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete have to be
// replaced as well and hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace clavis;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Time(const std::function<void()>& work) {
    auto start = Clock::now();
    work();
    return Ms(Clock::now() - start);
}

// The piano screen with all it needs to run without a window. Member order matters: scene, loader,
// UI context and event system each take a reference to a member declared above them, and the
// renderer, made last, is destroyed first.
struct Screen {
    TypeRegistry registry;
    Scene scene{registry};
    SceneLoader loader{scene, CLAVIS_SOURCE_DIR "/assets"};
    UiContext ui{scene};
    EventSystem events{ui};
    std::unique_ptr<UiRenderer> renderer;

    Screen() {
        RegisterUiTypes(registry);
        RegisterPopUpTypes(registry);
        scene.SetService<SceneLoader>(&loader);
        // The pop-up calls in main are static and get no scene passed in, so this scene is made
        // the current one before any of them runs.
        scene.MakeCurrent();
        if (Status s = loader.LoadScene("scenes/piano_layout.json"); !s) {
            std::fprintf(stderr, "%s\n", s.Message().c_str());
            std::exit(1);
        }
        auto made = UiRenderer::CreateHeadless(ui, 1280, 720, CLAVIS_SOURCE_DIR "/assets");
        if (!made) {
            std::fprintf(stderr, "%s\n", made.Message().c_str());
            std::exit(1);
        }
        renderer = std::move(*made);
        // Two frames run before anything is timed, so the first layout and drawing of the piano
        // screen are not charged to the first pop-up.
        Frame();
        Frame();
    }
    void Frame() {
        scene.RunFrame(1.0f / 60.0f);
        renderer->Render();
    }
};

// Takes its own copy of the times because it sorts them. With 200 values the median is element
// 100, the upper of the two middle ones. The list must not be empty.
void Report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("  %-34s median %7.3f ms   worst %7.3f ms\n", what, times[times.size() / 2], times.back());
}

// Allocations per frame over `frames` frames while something is shown.
void Frames(Screen& s, const char* what, int frames) {
    for (int i = 0; i < 5; ++i) s.Frame();  // caches warm: fonts, text textures
    long total = 0, frameCount = 0, worst = 0;
    for (int i = 0; i < frames; ++i) {
        long before = allocations.load();
        s.Frame();
        // The counter covers the whole process, so n holds whatever was allocated between the two
        // reads, in the scene's frame and in the drawing alike.
        long n = allocations.load() - before;
        total += n;
        worst = std::max(worst, n);
        if (n) ++frameCount;
    }
    // A second pass of as many frames, without Render. Its sum comes from other frames than the
    // total above, so compare the two as rates rather than subtracting them exactly.
    long before = allocations.load();
    for (int i = 0; i < frames; ++i) s.scene.RunFrame(1.0f / 60.0f);
    long sceneOnly = allocations.load() - before;
    std::printf("  %-34s %ld allocations in %d frames (%ld frames allocated, at most %ld in one; the scene's frames alone %ld)\n", what,
                total, frames, frameCount, worst, sceneOnly);
}

}  // namespace

// The default of 600 frames stands for 10 s at 1/60 s each. A count below 10, or text that atoi
// reads as 0, becomes 10.
int main(int argc, char** argv) {
    int frames = 600;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--frames" && i + 1 < argc) frames = std::max(10, std::atoi(argv[++i]));
    // The clock is pinned so that the calendar opens on the same month in each run and the figures
    // stay comparable.
    DateTime::SetFixedNow(*DateTime::Parse("2025-03-14T10:00:00"));
    Screen s;

    std::printf("first creation (template copy, registration, show):\n");
    // Time runs while printf's arguments are evaluated, so the printing is not part of the figure.
    // These first calls have to come before any other show of the same pop-up, or the copy would
    // already exist.
    std::printf("  %-34s %7.3f ms\n", "loading overlay", Time([] { UniversalPopUps::ShowLoading("Loading Piano 3"); }));
    UniversalPopUps::HideLoading();
    std::printf("  %-34s %7.3f ms\n", "dialogue",
                Time([] { UniversalPopUps::ShowOkCancelPopUp("Message", "Title", UniversalPopUps::MESSAGE_TYPE::WARNING, [] {}, [] {}); }));
    // The dialogue is answered through its own Cancel button, outside the timed call.
    UniversalDialogueInputPopUp::Instance.Get()->Owner().FindChild("Display/Card/Cancel")->GetComponent<Button>()->Click();
    std::printf("  %-34s %7.3f ms\n", "calendar (42 day buttons)", Time([] { UniversalPopUps::ShowCalendarPopUp([](const DateTime&) {}); }));
    s.Frame();
    // No date is picked, so the calendar is hidden by switching off its Display child. The copy
    // itself stays alive, and the birthday picker, which uses the same UniversalCalendarPopUp
    // instance, is timed without the cost of creating it.
    UniversalCalendarPopUp::Instance.Get()->Owner().FindChild("Display")->SetActive(false);
    std::printf("  %-34s %7.3f ms\n", "birthday picker (live copy)", Time([] { UniversalPopUps::ShowBirthDayPickerPopUp([](const DateTime&) {}); }));
    UniversalCalendarPopUp::Instance.Get()->Owner().FindChild("Display")->SetActive(false);
    s.Frame();

    std::printf("later shows (200 each, the facade call alone):\n");
    std::vector<double> loading, dialogue, calendar, birthday;
    for (int i = 0; i < 200; ++i) {
        // Only the facade call sits inside Time; hiding and clicking happen between the
        // measurements.
        loading.push_back(Time([] { UniversalPopUps::ShowLoading("Loading Piano 3"); }));
        UniversalPopUps::HideLoading();
        dialogue.push_back(Time([] { UniversalPopUps::ShowOkMessage("Message", "Title", UniversalPopUps::MESSAGE_TYPE::ERROR, [] {}); }));
        UniversalDialogueInputPopUp::Instance.Get()->Owner().FindChild("Display/Card/Ok")->GetComponent<Button>()->Click();
        calendar.push_back(Time([] { UniversalPopUps::ShowCalendarPopUp([](const DateTime&) {}); }));
        birthday.push_back(Time([] { UniversalPopUps::ShowBirthDayPickerPopUp([](const DateTime&) {}); }));
        UniversalCalendarPopUp::Instance.Get()->Owner().FindChild("Display")->SetActive(false);
        // One frame in twenty rounds, 10 in all (i = 0, 20, ... 180), lets the scene run and draw
        // without dominating the loop. None of them is timed.
        if (i % 20 == 0) s.Frame();
    }
    Report("loading overlay, message mode", loading);
    Report("dialogue", dialogue);
    Report("calendar", calendar);
    Report("birthday picker", birthday);
    // The show and the next frame are timed as one, so this also covers the work that the facade
    // call leaves to the scene's frame and the renderer.
    std::printf("  %-34s %7.3f ms\n", "show + first frame drawn (calendar)", Time([&] {
        UniversalPopUps::ShowCalendarPopUp([](const DateTime&) {});
        s.Frame();
    }));
    UniversalCalendarPopUp::Instance.Get()->Owner().FindChild("Display")->SetActive(false);

    std::printf("frames while shown (%d frames of 1/60 s):\n", frames);
    // The baseline: what the bare piano screen allocates, to be held against the three runs below.
    Frames(s, "nothing shown (the piano screen)", frames);
    UniversalPopUps::ShowLoading("Loading Piano 3");
    Frames(s, "loading overlay, message mode", frames);
    UniversalPopUps::HideLoading();
    UniversalPopUps::ShowOkMessage("Message", "Title", UniversalPopUps::MESSAGE_TYPE::NORMAL, [] {});
    Frames(s, "dialogue", frames);
    UniversalDialogueInputPopUp::Instance.Get()->Owner().FindChild("Display/Card/Ok")->GetComponent<Button>()->Click();
    UniversalPopUps::ShowCalendarPopUp([](const DateTime&) {});
    Frames(s, "calendar", frames);
    // Gives DateTime its real clock back.
    DateTime::SetFixedNow(std::nullopt);
    return 0;
}

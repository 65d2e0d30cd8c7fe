/*
 * Builds the runtime on the desktop's services and drives it to its end in one of three modes. The
 * window and no-window modes share one loop that waits, steps the runtime and calls an after-frame
 * function; they differ in the two functions they hand to it. Headless mode gives the runtime to a
 * script runner, and a frame step renders the sound for each frame. The runtime owns the sound
 * device and the window's renderer, while this code borrows pointers to them, so the order of
 * set-up and tear-down matters.
 */
#include "engine/platform/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/OfflineRenderer.h"
#include "engine/audio/recording/Recorder.h"
#include "engine/core/Log.h"
#include "engine/platform/DesktopServices.h"
#include "engine/platform/Display.h"
#include "engine/platform/HeadlessCommands.h"
#include "engine/platform/HeadlessRunner.h"
#include "engine/platform/SoundLibraryMessages.h"
#include "engine/platform/WindowEvents.h"
#include "engine/render/OpenGlProbe.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiContext.h"

#include <SDL.h>
#include <SDL_image.h>

namespace clavis {

Engine::Engine(EngineOptions options, RuntimeConfig config) {
    if (!options.headless) SilenceSoundLibraryMessages();
    // Started first, so that it runs beside the sound's and the scene's start-up.
    if (!options.headless && !options.noWindow && options.renderer == "auto") openGlProbe_ = std::make_unique<OpenGlProbe>();
    // Reads the options before they are moved into the runtime below.
    PlatformServices services = DesktopServices(options);
    // DesktopServices leaves the device factory unset for headless runs, and it is filled in here.
    // The runtime gets ownership; offline_ only remembers the address.
    if (options.headless)
        services.audioDevice = [this](audio::AudioEngine&) {
            auto offline = std::make_unique<audio::OfflineRenderer>();
            offline_ = offline.get();
            return offline;
        };
    runtime_ = std::make_unique<Runtime>(std::move(options), std::move(config), std::move(services));
    // The address is only compared, never followed: a device the runtime did not keep may already
    // be destroyed. Clearing it here keeps the frame step below from being added for it.
    if (runtime_->Device() != offline_) offline_ = nullptr;  // it did not open
    if (offline_) runtime_->AddFrameStep([this](float deltaTime) { RenderOffline(deltaTime); });
    AddHeadlessCommands(*runtime_);
}

// Defined here because the header only declares OpenGlProbe, and a unique_ptr needs the full type
// to delete it.
Engine::~Engine() = default;

void Engine::RenderOffline(float deltaTime) {
    // Offline rendering runs as fast as the main thread can: it waits for the
    // recorder's writer to make room rather than let the ring drop sound.
    audio::AudioEngine& audio = runtime_->Audio();
    audio::FrameRing& ring = audio.Tap().Ring();
    // An estimate of the coming frame plus a margin: 0.5 s at 48000 Hz gives 24000 + 4096 = 28096
    // frames. A negative delta counts as zero, as it must not become a huge unsigned number. The
    // cap at the ring's capacity keeps the wait below satisfiable, since more room than that can
    // never be free.
    const size_t frames = std::min(ring.Capacity(), static_cast<size_t>(std::max(0.0f, deltaTime) * audio.SampleRate()) + 4096);
    // Gives up after 10000 sleeps of at least 1 ms, so a stalled writer delays a frame by some ten
    // seconds instead of hanging the run. Without an audio recording there is no wait.
    for (int waited = 0; runtime_->Recording().RecordingAudio() && ring.Readable() + frames > ring.Capacity() && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto rendered = offline_->Advance(deltaTime);
    // The samples are interleaved stereo, so 1600 values are 800 frames.
    if (audioTap_) audioTap_(rendered.data(), rendered.size() / 2);
}

int Engine::Run() {
    const EngineOptions& options = runtime_->Options();
    // Tested first, so --headless wins when --no-window is given too.
    if (options.headless) return RunHeadless();
    if (options.noWindow)
        return RunRealtime(
            [this](std::optional<MainThreadQueue::Clock::time_point> wake) {
                // Nothing due: wake now and then all the same (a time point far off
                // is not safe to wait for on every standard library).
                MainThread().WaitUntil(wake.value_or(MainThreadQueue::Clock::now() + std::chrono::hours(1)));
                return true;
            },
            [] {});
    return RunWindow();
}

int Engine::RunRealtime(const WaitForInput& waitForInput, const std::function<void()>& afterFrame) {
    using Clock = Runtime::Clock;
    std::optional<Clock::time_point> quitAt;
    if (Options().quitAfterSeconds > 0)
        quitAt = Clock::now() + std::chrono::milliseconds(int64_t(Options().quitAfterSeconds * 1000));
    while (!HasQuit()) {
        std::optional<Clock::time_point> wake = runtime_->NextFrameAt();
        // Sleeps until the earlier of the two times: with a frame due in 5 s and the quit in 2 s,
        // it wakes after 2 s. With no frame due, the quit time alone ends the sleep.
        if (quitAt && (!wake || *quitAt < *wake)) wake = quitAt;
        // A request does not leave the loop. The step below still runs, and the loop ends once
        // HasQuit reports that the quit has taken place.
        if (!waitForInput(wake)) QuitRequested().Request();
        auto now = Clock::now();
        if (quitAt && now >= *quitAt) QuitRequested().Request();
        runtime_->Step(now);
        afterFrame();
    }
    return 0;
}

int Engine::RunHeadless() {
    HeadlessRunner runner(*runtime_);
    // Commands added to the runtime up to now become script commands; one added after this copy
    // would be unknown to the runner.
    for (const auto& [name, command] : runtime_->ScriptCommands()) runner.AddCommand(name, command);
    const std::string& script = Options().script;
    int code = script == "-" ? runner.RunStandardInput() : runner.RunFile(script);
    // Runs whatever the script's result, and does nothing if the script has already quit.
    Quit();
    return code;
}

int Engine::RunWindow() {
    Runtime& runtime = *runtime_;
    const EngineOptions& options = runtime.Options();
    const RuntimeConfig& config = runtime.Config();
    Scene& scene = runtime.GetScene();
    // A copy, because it is cleared once the picture has been tried.
    std::string screenshotAtStart = options.screenshotAtStart;
    if (Status display = OpenDisplay(); !display) {
        std::fprintf(stderr, "clavis: %s\n", display.Message().c_str());
        return 1;
    }
    // A click on a window that does not have the focus plays at once (and focuses it).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_Window* window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "clavis: cannot open a window: %s\n", SDL_GetError());
        // A successful OpenDisplay leaves the video system started, so each way out from here on
        // has to stop it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    SDL_SetWindowMinimumSize(window, options.minWidth, options.minHeight);
    if (SDL_Surface* icon = config.iconFile.empty() ? nullptr : IMG_Load((options.assetsDir / config.iconFile).string().c_str())) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    auto backend = UiRenderer::ParseWindowBackend(options.renderer).value_or(UiRenderer::WindowBackend::Auto);
    std::optional<OpenGlProbe::Outcome> probed;
    // Waits for the answer of the probe begun in the constructor. No probe exists when a renderer
    // was named, and CreateForWindow then gets null.
    if (openGlProbe_) probed = openGlProbe_->Wait();
    openGlProbe_.reset();
    auto renderer = UiRenderer::CreateForWindow(runtime.Ui(), window, options.assetsDir, backend, probed ? &*probed : nullptr);
    if (!renderer) {
        std::fprintf(stderr, "clavis: cannot draw in the window: %s\n", renderer.Message().c_str());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    runtime.SetRenderer(std::move(*renderer));
    UiRenderer& screen = *runtime.Renderer();
    Log::Info("window: " + screen.BackendName() + " renderer: " + screen.ChoiceReason());
    WindowEvents windowEvents(runtime, window);
    windowEvents.SyncScreen();
    // Work posted by other threads wakes the window's event wait.
    const Uint32 wakeEvent = SDL_RegisterEvents(1);
    // SDL returns -1 when it has no event numbers left. Without the hook, posted work waits for
    // the next event or due time.
    if (wakeEvent != Uint32(-1))
        runtime.MainThread().SetWakeHook([wakeEvent] {
            SDL_Event wake{};
            wake.type = wakeEvent;
            SDL_PushEvent(&wake);
        });
    int code = RunRealtime(
        [&](std::optional<MainThreadQueue::Clock::time_point> wake) {
            // Sleeps in SDL's event wait (the X connection, not a polling loop) until
            // an event, a posted wake or the time; then takes every event waiting.
            SDL_Event event;
            int got = 0;
            if (!wake) {
                got = SDL_WaitEvent(&event);
            } else {
                // Rounds up, so 0.4 ms left becomes a 1 ms wait. Rounding down would give 0 and
                // spin through empty polls until the time came.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - MainThreadQueue::Clock::now()).count();
                // A time already past only polls. The cap of 1 << 30 ms, about 12 days, keeps the
                // value within an int.
                got = left <= 0 ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, int(std::min<int64_t>(left, 1 << 30)));
            }
            while (got) {
                windowEvents.Handle(event);
                got = SDL_PollEvent(&event);
            }
            return true;
        },
        [&] {
            windowEvents.AfterFrame();
            screen.Render();
            if (!screenshotAtStart.empty()) {
                // Until two frames have run, another is requested, or the loop could sleep with
                // nothing due and never take the picture. A failed attempt is logged and not
                // repeated.
                if (scene.Time().frameCount >= 2) {
                    if (Status shot = screen.Screenshot(screenshotAtStart); !shot) Log::Warning(shot.Message());
                    screenshotAtStart.clear();
                } else {
                    scene.RequestFrame();
                }
            }
        });
    // Removed before the video system stops, so that no later post pushes an SDL event.
    runtime.MainThread().SetWakeHook({});
    const UiRenderer::Stats& drawn = screen.GetStats();
    Log::Info("window: " + std::to_string(scene.Time().frameCount) + " frames in " +
              std::to_string(std::lround(scene.Time().time)) + " s (" + std::to_string(runtime.StepWakes().due) + " when due, " +
              std::to_string(runtime.StepWakes().input) + " for input, " + std::to_string(runtime.StepWakes().posted) + " for posted work), " +
              std::to_string(drawn.renders) + " drawn (" + std::to_string(drawn.partialRedraws) + " in part)");
    // The renderer goes before the window it draws in, and the window before the video system. The
    // reference screen is dead from here on.
    runtime.SetRenderer(nullptr);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return code;
}

}  // namespace clavis

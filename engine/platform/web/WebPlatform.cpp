#include "engine/platform/web/WebPlatform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "engine/core/Log.h"
#include "engine/render/UiRenderer.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/UiContext.h"

namespace clavis {

namespace {
// The page's in-memory file system: the settings' copy (see PageSettingsMirror).
constexpr const char* kSettingsFile = "/home/web_user/.config/clavis/settings.json";
}  // namespace

WebPlatform::WebPlatform(EngineOptions options, RuntimeConfig config) : settingsMirror_(kSettingsFile) {
    settingsMirror_.LoadIntoFile();
    // A refusal comes long after the runtime is made, from the browser's answer, and
    // outside a frame: posted as work, it wakes a frame that shows it and lays it out.
    // The same notice as a missing MIDI system.
    PlatformServices services = WebServices(options, settingsMirror_.File(), [this](const std::string& reason) {
        runtime_->MainThread().Post([this, reason] {
            runtime_->GetNotices().Post(runtime_->Config().texts.noMidiSystem("Web MIDI: " + reason));
        });
    });
    runtime_ = std::make_unique<Runtime>(std::move(options), std::move(config), std::move(services));
    runtime_->AddFrameStep([this](float) { settingsMirror_.StoreFromFile(runtime_->GetNotices()); });
}

WebPlatform::~WebPlatform() {
    windowEvents_.reset();
    if (runtime_) runtime_->SetRenderer(nullptr);
    if (window_) SDL_DestroyWindow(window_);
}

int WebPlatform::Start() {
    Runtime& runtime = *runtime_;
    const EngineOptions& options = runtime.Options();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("cannot use the page's canvas: ") + SDL_GetError());
        return 1;
    }
    double cssWidth = options.width, cssHeight = options.height;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    // Drawn at the page's CSS pixels, which the browser scales to the screen's: the
    // software renderer's picture fills the canvas only at a pixel ratio of 1.
    window_ = SDL_CreateWindow(runtime.Config().title.c_str(), 0, 0, int(cssWidth), int(cssHeight), SDL_WINDOW_RESIZABLE);
    if (!window_) {
        Log::Error(std::string("cannot open the canvas: ") + SDL_GetError());
        return 1;
    }
    auto renderer = UiRenderer::CreateForWindow(runtime.Ui(), window_, options.assetsDir, UiRenderer::WindowBackend::Software, nullptr);
    if (!renderer) {
        Log::Error("cannot draw on the canvas: " + renderer.Message());
        return 1;
    }
    runtime.SetRenderer(std::move(*renderer));
    windowEvents_ = std::make_unique<WindowEvents>(runtime, window_);
    windowEvents_->SyncScreen();
    wake_ = runtime.NextFrameAt();  // the first frame: now
    emscripten_set_interval(&WebPlatform::HiddenTick, 250, this);
    // 0 frames a second: the browser's animation frames.
    emscripten_set_main_loop_arg(&WebPlatform::AnimationFrame, this, 0, false);
    return 0;
}

void WebPlatform::AnimationFrame(void* self) { static_cast<WebPlatform*>(self)->Tick(); }

void WebPlatform::HiddenTick(void* self) {
    // While the page shows, the animation frames step it.
    if (EM_ASM_INT({ return document.hidden ? 1 : 0; })) static_cast<WebPlatform*>(self)->Tick();
}

void WebPlatform::Tick() {
    Runtime& runtime = *runtime_;
    if (runtime.HasQuit()) return;
    bool input = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        windowEvents_->Handle(event);
        input = true;
    }
    auto now = Runtime::Clock::now();
    // A frame runs for input, posted work or a due time; none while nothing happens.
    bool due = wake_ && now >= *wake_;
    if (!input && !due && !runtime.MainThread().HasPending()) return;
    runtime.Step(now);
    windowEvents_->AfterFrame();
    if (UiRenderer* screen = runtime.Renderer()) screen->Render();
    wake_ = runtime.NextFrameAt();
}

}  // namespace clavis

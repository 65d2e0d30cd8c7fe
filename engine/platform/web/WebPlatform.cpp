#include "engine/platform/web/WebPlatform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <filesystem>

#include "engine/audio/recording/Recorder.h"
#include "engine/core/Log.h"
#include "engine/render/UiRenderer.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/UiContext.h"

namespace clavis {

namespace {
// The page's in-memory file system: the settings' copy (see PageSettingsMirror).
constexpr const char* kSettingsFile = "/home/web_user/.config/clavis/settings.json";

// Presses and releases step the program at once (WebPlatform::InputArrived). These
// listeners are added after SDL's own (on the canvas and the window), and on the
// window in its bubbling phase, so SDL has queued the event when they run. Moves
// wait for the animation frame: they come many to a frame.
EM_JS(void, clavis_follow_input, (void* page), {
    var step = function () { Module["_clavis_page_input"](page); };
    ["touchstart", "touchend", "touchcancel", "mousedown", "mouseup", "keydown", "keyup"].forEach(function (type) {
        window.addEventListener(type, step, { passive: true });
    });
});

// SDL's touch events carry no pressure (it reports 1 for every finger); the page's
// pointer events do, where the screen measures it. Each touch's pointerdown, which
// comes just before its touchstart and at the same place, is kept for a while, and
// the finger that SDL reports going down at that place takes its pressure
// (clavis_take_pressure: CSS pixels from the canvas's corner; below 0 for none).
EM_JS(void, clavis_follow_pressure, (), {
    var downs = Module.clavisPointerDowns = [];
    Module.canvas.addEventListener("pointerdown", function(event) {
        if (event.pointerType !== "touch") return;
        var box = Module.canvas.getBoundingClientRect();
        var now = performance.now();
        while (downs.length && (downs.length >= 20 || now - downs[0].at > 2000)) downs.shift();
        downs.push({ x: event.clientX - box.left, y: event.clientY - box.top, pressure: event.pressure, at: now });
    }, { capture: true, passive: true });
});

EM_JS(float, clavis_take_pressure, (float x, float y), {
    var downs = Module.clavisPointerDowns || [];
    for (var i = 0; i < downs.length; ++i) {
        // SDL has the place in whole pixels.
        if (Math.abs(downs[i].x - x) <= 2 && Math.abs(downs[i].y - y) <= 2) return downs.splice(i, 1)[0].pressure;
    }
    return -1;
});

// A finger going down takes the pressure the page measured for it. Browsers report
// 0.5 for a screen that does not measure (the pointer events' value for a press
// without it), and some 0 or 1: as on the desktop, those count as not measured, and
// the event keeps SDL's 1.
void TakePagePressure(SDL_Event& event, SDL_Window* window) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const float pressure = clavis_take_pressure(event.tfinger.x * float(width), event.tfinger.y * float(height));
    event.tfinger.pressure = pressure > 0.0f && pressure < 1.0f && pressure != 0.5f ? pressure : 1.0f;
}

// A file of the page's file system as a download under its own name.
EM_JS(void, clavis_offer_download, (const char* file), {
    var path = UTF8ToString(file);
    try {
        var bytes = FS.readFile(path);
        var type = /\.wav$/i.test(path) ? "audio/wav" : /\.midi?$/i.test(path) ? "audio/midi" : "application/octet-stream";
        var address = URL.createObjectURL(new Blob([bytes], { type: type }));
        var link = document.createElement("a");
        link.href = address;
        link.download = path.split("/").pop();
        link.style.display = "none";
        document.body.appendChild(link);
        link.click();
        link.remove();
        // The browser has the data once the download started.
        setTimeout(function() { URL.revokeObjectURL(address); }, 60000);
    } catch (e) {
        console.error("cannot offer " + path + " as a download: " + e);
    }
});
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void clavis_page_input(WebPlatform* page) { page->InputArrived(); }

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
    // A page's files live in its memory: a finished recording is handed to the
    // browser as downloads, and let go of here.
    runtime_->Recording().Finished.Subscribe([](const audio::RecordingFiles& files) {
        for (const std::string& path : {files.wav, files.midi}) {
            if (path.empty()) continue;
            clavis_offer_download(path.c_str());
            std::error_code ignored;  // a file the browser took is of no more use here
            std::filesystem::remove(path, ignored);
        }
    });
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
    // The window takes the page's events, in CSS pixels; the picture is drawn on a
    // surface of the screen's device pixels, which Present() puts on the canvas.
    window_ = SDL_CreateWindow(runtime.Config().title.c_str(), 0, 0, int(cssWidth), int(cssHeight), SDL_WINDOW_RESIZABLE);
    if (!window_) {
        Log::Error(std::string("cannot open the canvas: ") + SDL_GetError());
        return 1;
    }
    auto renderer = UiRenderer::CreateHeadless(runtime.Ui(), int(cssWidth), int(cssHeight), options.assetsDir);
    if (!renderer) {
        Log::Error("cannot draw on the canvas: " + renderer.Message());
        return 1;
    }
    runtime.SetRenderer(std::move(*renderer));
    windowEvents_ = std::make_unique<WindowEvents>(runtime, window_);
    FollowScreen();
    clavis_follow_input(this);
    clavis_follow_pressure();
    wake_ = runtime.NextFrameAt();  // the first frame: now
    emscripten_set_interval(&WebPlatform::HiddenTick, 250, this);
    // 0 frames a second: the browser's animation frames.
    emscripten_set_main_loop_arg(&WebPlatform::AnimationFrame, this, 0, false);
    return 0;
}

void WebPlatform::AnimationFrame(void* self) { static_cast<WebPlatform*>(self)->Tick(); }

void WebPlatform::HiddenTick(void* self) {
    auto* page = static_cast<WebPlatform*>(self);
    // A recording is written a piece each frame (no threads here), and frames come
    // only when something happens: one at least this often keeps its ring from
    // running over while nothing else does.
    if (page->runtime_->Recording().IsRecording()) page->runtime_->MainThread().Post([] {});
    // While the page shows, the animation frames step it.
    if (EM_ASM_INT({ return document.hidden ? 1 : 0; })) page->Tick();
}

void WebPlatform::Tick() {
    if (!StepIfDue() && !pictureDue_) return;
    pictureDue_ = false;
    if (UiRenderer* screen = runtime_->Renderer())
        if (screen->Render()) Present(*screen);
}

void WebPlatform::InputArrived() {
    if (StepIfDue()) pictureDue_ = true;
}

bool WebPlatform::StepIfDue() {
    Runtime& runtime = *runtime_;
    if (runtime.HasQuit() || stepping_) return false;
    bool input = false;
    SDL_Event event;
    // The canvas's size and the pixel ratio (a zoom, another screen) first: a
    // resize's layout then sees the surface it draws on.
    input = FollowScreen();
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_FINGERDOWN) TakePagePressure(event, window_);
        windowEvents_->Handle(event);
        input = true;
    }
    auto now = Runtime::Clock::now();
    // A frame runs for input, posted work or a due time; none while nothing happens.
    bool due = wake_ && now >= *wake_;
    if (!input && !due && !runtime.MainThread().HasPending()) return false;
    stepping_ = true;
    runtime.Step(now);
    windowEvents_->AfterFrame();
    stepping_ = false;
    wake_ = runtime.NextFrameAt();
    return true;
}

bool WebPlatform::FollowScreen() {
    UiRenderer* screen = runtime_->Renderer();
    if (!screen) return false;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    // Past 3 the picture costs more memory than the eye gains.
    const float ratio = std::clamp(float(emscripten_get_device_pixel_ratio()), 1.0f, 3.0f);
    if (width == shownWidth_ && height == shownHeight_ && ratio == shownRatio_) return false;
    if (Status resized = screen->ResizeSurface({float(width), float(height)}, ratio); !resized) {
        Log::Warning("cannot draw the page at its size: " + resized.Message());
        return false;
    }
    shownWidth_ = width;
    shownHeight_ = height;
    shownRatio_ = ratio;
    windowEvents_->SyncScreen();
    return true;
}

namespace {
// The drawn rects of the picture (ARGB words) onto the canvas, whose backing store
// is kept at the picture's size (SDL sets it to the window's on a resize).
EM_JS(void, clavis_present, (const uint32_t* pixels, int width, int height, int pitch, const int* rects, int count), {
    var canvas = Module.canvas;
    var context = Module.clavisCanvasContext;
    if (canvas.width !== width || canvas.height !== height || !context) {
        canvas.width = width;
        canvas.height = height;
        context = Module.clavisCanvasContext = canvas.getContext("2d", { alpha: false });
        rects = 0;  // a resized canvas is blank: all of it
    }
    var words = pitch >> 2;
    var source = HEAPU32.subarray(pixels >> 2, (pixels >> 2) + words * height);
    var put = function(x, y, w, h) {
        if (w <= 0 || h <= 0) return;
        var image = context.createImageData(w, h);
        var out = new Uint32Array(image.data.buffer);
        for (var row = 0; row < h; ++row) {
            var from = (y + row) * words + x, to = row * w;
            for (var column = 0; column < w; ++column) {
                var p = source[from + column];
                // ARGB words into the RGBA bytes of the canvas, opaque.
                out[to + column] = 0xff000000 | ((p & 0xff) << 16) | (p & 0xff00) | ((p >> 16) & 0xff);
            }
        }
        context.putImageData(image, x, y);
    };
    if (!rects) { put(0, 0, width, height); return; }
    for (var i = 0; i < count; ++i) {
        var r = (rects >> 2) + 4 * i;
        put(HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
    }
});
}  // namespace

void WebPlatform::Present(const UiRenderer& screen) {
    const SDL_Surface* picture = screen.Surface();
    if (!picture) return;
    const std::vector<SDL_Rect>& areas = screen.DrawnAreas();
    static_assert(sizeof(SDL_Rect) == 4 * sizeof(int), "rects go to the script as four ints each");
    clavis_present(static_cast<const uint32_t*>(picture->pixels), picture->w, picture->h, picture->pitch,
                   reinterpret_cast<const int*>(areas.data()), int(areas.size()));
}

}  // namespace clavis

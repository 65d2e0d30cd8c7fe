#pragma once
#include <memory>
#include <optional>

#include <SDL.h>

#include "engine/platform/EngineOptions.h"
#include "engine/platform/WindowEvents.h"
#include "engine/platform/web/WebServices.h"
#include "engine/runtime/Runtime.h"

namespace clavis {

class UiRenderer;

// The browser page as a platform: builds the runtime with the page's services and
// steps it from the browser's animation frames, from each press and release as it
// happens, and from a slow timer while the page is hidden (when the browser runs no
// animation frames, so that release fades still finish). The SDL window is the page's
// canvas; touches, the mouse and computer keys arrive as SDL events, as on the
// desktop. The picture is drawn at the screen's device pixels and put on the canvas
// by the page.
class WebPlatform {
public:
    WebPlatform(EngineOptions options, RuntimeConfig config);
    ~WebPlatform();

    Runtime& GetRuntime() { return *runtime_; }
    // Opens the canvas and hands the loop to the browser; returns at once (the page
    // keeps running the program after main returns). 0, or 1 when the canvas failed.
    int Start();
    // From the page's script, right after a press or a release reached SDL's queue:
    // a frame runs at once, so that its sound does not wait for the next animation
    // frame; the picture it changes is drawn at that frame.
    void InputArrived();

private:
    static void AnimationFrame(void* self);
    static void HiddenTick(void* self);
    void Tick();
    // Runs a frame when input, posted work or a due time asks for one; true when it ran.
    bool StepIfDue();
    // The drawing surface follows the canvas's CSS size and the device pixel ratio;
    // true when it changed.
    bool FollowScreen();
    // What the last Render() drew, onto the canvas.
    void Present(const UiRenderer& screen);

    PageSettingsMirror settingsMirror_;
    std::unique_ptr<Runtime> runtime_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<WindowEvents> windowEvents_;
    std::optional<Runtime::Clock::time_point> wake_;
    bool stepping_ = false;
    bool pictureDue_ = false;  // a frame ran outside an animation frame: draw at the next one
    int shownWidth_ = 0, shownHeight_ = 0;
    float shownRatio_ = 0;
};

}  // namespace clavis

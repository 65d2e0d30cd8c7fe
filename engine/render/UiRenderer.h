#pragma once
#include <SDL_events.h>
#include <SDL_render.h>
#include <SDL_video.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"
#include "engine/render/OpenGlProbe.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {

class Canvas;
class FontLibrary;
class UiContext;
struct UiNode;

namespace detail {
class SdlPainter;
class ShapePainter;
class SpriteCache;
class TextPainter;
}  // namespace detail

// Draws every root canvas of a UiContext, in draw order, through an SDL renderer.
//
// Only what changed is drawn: components mark their canvas dirty (a rect, or all
// of it), and Render() redraws just those rects (clipped, from the bottom of the
// tree up) or everything when the screen, the set of canvases or a layout
// changed. With nothing dirty, Render() does no drawing and presents nothing, so
// an idle window costs almost nothing.
//
// Backends:
//   headless  a software renderer on an SDL surface of a fixed size (tests, the
//             headless runner, benchmarks); nothing is shown
//   window    the window's accelerated renderer, drawing into a kept target
//             texture that is copied to the screen; or SDL's software renderer on
//             the window surface, which sends only the changed rects to the screen
//
// Choosing the window's renderer (WindowBackend::Auto): an accelerated renderer
// is only worth it on a graphics card. Where OpenGL itself is a software
// rasteriser (Mesa's llvmpipe, softpipe or swrast: virtual machines, remote
// desktops, servers without a GPU), it costs many times the CPU of the software
// renderer and tens of megabytes more, so Auto looks at the OpenGL renderer's
// name (OpenGlProbe asks in a child process) and takes the software renderer
// then, and where the machine has no GPU device. ChoiceReason() says which and why.
// The screen of the UiContext follows the window (window pixels, and the pixel
// ratio of a high-DPI drawable), so text is rasterised at its real pixel size.
class UiRenderer {
public:
    enum class WindowBackend { Auto, Software, Accelerated };
    // "auto", "software", "accelerated"; nullopt for anything else.
    static std::optional<WindowBackend> ParseWindowBackend(std::string_view name);
    // True for the names OpenGL drivers give when they rasterise on the CPU.
    static bool IsSoftwareRasteriser(std::string_view glRenderer);

    static Result<std::unique_ptr<UiRenderer>> CreateHeadless(UiContext& context, int width, int height, std::filesystem::path assetsDir);
    // Headless only: the screen becomes `screen` (window units) drawn at
    // `pixelRatio` pixels each (a page drawing at its device pixels): the surface
    // is made again at that many pixels where its size changes, and everything is
    // drawn again at the next Render(). The old surface stays where the new one
    // cannot be made.
    Status ResizeSurface(Vec2 screen, float pixelRatio);
    // Headless: the picture (ARGB8888), and the rects of it the last Render() that
    // drew changed, in its pixels (all of it after a full redraw).
    const SDL_Surface* Surface() const { return surface_; }
    const std::vector<SDL_Rect>& DrawnAreas() const { return drawnAreas_; }
    // `probed`: what an OpenGlProbe found out, where one ran; without it Auto asks
    // OpenGL in this process (and keeps its driver loaded).
    static Result<std::unique_ptr<UiRenderer>> CreateForWindow(UiContext& context, SDL_Window* window, std::filesystem::path assetsDir,
                                                              WindowBackend backend = WindowBackend::Auto,
                                                              const OpenGlProbe::Outcome* probed = nullptr);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Draws what changed and presents it. False, having drawn nothing, when
    // nothing changed. Call once a frame after the scene's frame.
    bool Render();
    // Everything is drawn at the next Render().
    void Invalidate() { invalidated_ = true; }
    // Window events that lose drawn content (render targets reset, resize).
    void HandleEvent(const SDL_Event& event);

    // Brings the picture up to date and writes it as PNG.
    Status Screenshot(const std::filesystem::path& file);

    SDL_Renderer* Renderer() const { return renderer_; }
    bool IsSoftware() const { return software_; }
    std::string BackendName() const;
    // Why the window draws the way it does (for the log).
    const std::string& ChoiceReason() const { return choiceReason_; }
    // Output size in pixels.
    int Width() const { return outputW_; }
    int Height() const { return outputH_; }

    struct Stats {
        uint64_t renders = 0;       // Render() calls that drew
        uint64_t fullRedraws = 0;
        uint64_t partialRedraws = 0;
        size_t lastRectCount = 0;   // rects drawn by the last partial redraw
        uint64_t lastPixelCount = 0;  // pixels the last Render() drew (0: it drew nothing)
    };
    const Stats& GetStats() const { return stats_; }

private:
    UiRenderer(UiContext& context, std::filesystem::path assetsDir);
    Status InitCommon();
    void SyncScreen();
    void EnsureTarget();
    void DrawEverything(const SDL_Rect* area);
    void DrawCanvas(Canvas& canvas, const SDL_Rect* area);
    void DrawNode(const UiNode& node, float scale, const SDL_Rect* area);
    void SetClip(const SDL_Rect* clip);
    // areas: the rects drawn, or null after a full redraw.
    void PresentFrame(const std::vector<SDL_Rect>* areas);

    UiContext& context_;
    std::filesystem::path assetsDir_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;   // headless
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* target_ = nullptr;    // accelerated window: the kept picture
    bool software_ = false;
    std::string choiceReason_;
    int outputW_ = 0, outputH_ = 0;

    std::unique_ptr<detail::ShapePainter> shapes_;
    std::unique_ptr<detail::TextPainter> texts_;
    std::unique_ptr<detail::SpriteCache> sprites_;
    std::unique_ptr<detail::SdlPainter> painter_;

    uint64_t drawnVersion_ = 0;
    bool invalidated_ = true;
    bool clipSet_ = false;
    SDL_Rect clip_{0, 0, 0, 0};
    std::vector<SDL_Rect> drawnAreas_;
    Stats stats_;
};

}  // namespace clavis

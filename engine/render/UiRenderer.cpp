/*
 * Turns the canvases of a UiContext into pixels on either a headless surface or a window. The
 * factory functions pick and create the SDL renderer, then InitCommon builds the painters that
 * share it. Each Render() first syncs the screen size, then gathers the canvases' dirty rects in
 * output pixels and decides between a partial and a full redraw. DrawEverything, DrawCanvas and
 * DrawNode then descend from an area through the canvas tree to the single drawable, and
 * PresentFrame brings the result to the screen. Three pieces of state decide whether old pixels
 * may be kept: invalidated_, drawnVersion_ and target_.
 */
#include "engine/render/UiRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/detail/PngFile.h"
#include "engine/render/detail/SdlPainter.h"
#include "engine/render/detail/ShapePainter.h"
#include "engine/render/detail/SpriteCache.h"
#include "engine/render/detail/TextPainter.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DirtyRegion.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/Drawable.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiTree.h"

namespace clavis {

namespace {

// Dirty rects grow by this many pixels: rounding of edges, anti-aliased corners.
constexpr int kDirtyMarginPixels = 2;
// The card keeps the window unless the probe's test frames took clearly longer
// with it than in software (a near tie is noise, and the card offloads the CPU).
constexpr double kCardSlowerBy = 1.25;
// Past this share of the screen a partial redraw costs as much as a full one.
constexpr float kFullRedrawShare = 0.6f;

// Rounds the edges, not the width and height, so rects that touch in canvas units still touch in
// pixels. At scale 1, x 10.4 and width 10.4 give edges 10 and 21, so the width is 11; a neighbour
// starting at 20.8 also rounds to 21, leaving neither gap nor overlap. Negative sizes become 0.
SDL_Rect ToPixels(const Rect& r, float scale) {
    int x0 = static_cast<int>(std::lround(r.x * scale));
    int y0 = static_cast<int>(std::lround(r.y * scale));
    int x1 = static_cast<int>(std::lround(r.Right() * scale));
    int y1 = static_cast<int>(std::lround(r.Bottom() * scale));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// False when the rects share no pixel, which callers use to skip work. DrawNode passes the same
// rect as b and out to narrow a clip in place.
bool Intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) { return SDL_IntersectRect(&a, &b, &out) == SDL_TRUE; }

}  // namespace

// Only stores its arguments. The factories must still set a renderer and run InitCommon before
// anything can be drawn.
UiRenderer::UiRenderer(UiContext& context, std::filesystem::path assetsDir) : context_(context), assetsDir_(std::move(assetsDir)) {}

// The order matters: painter_ was built on references to the other three, whose textures belong to
// renderer_, and a software renderer draws on surface_. So users go before what they use. The
// window is not destroyed here; it stays with the caller. The null checks let a half-built object
// from a failed factory be destroyed too.
UiRenderer::~UiRenderer() {
    painter_.reset();
    texts_.reset();
    shapes_.reset();
    sprites_.reset();
    if (target_) SDL_DestroyTexture(target_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

Result<std::unique_ptr<UiRenderer>> UiRenderer::CreateHeadless(UiContext& context, int width, int height, std::filesystem::path assetsDir) {
    using R = Result<std::unique_ptr<UiRenderer>>;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return R::Error("screen size " + std::to_string(width) + "x" + std::to_string(height) + " is not between 1x1 and 16384x16384");
    // Plain new, because the constructor is private and make_unique cannot reach it. From here on,
    // each early return destroys self, and its destructor frees whatever was already made.
    std::unique_ptr<UiRenderer> self(new UiRenderer(context, std::move(assetsDir)));
    self->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!self->surface_) return R::Error(std::string("cannot make a drawing surface: ") + SDL_GetError());
    self->renderer_ = SDL_CreateSoftwareRenderer(self->surface_);
    if (!self->renderer_) return R::Error(std::string("cannot make a software renderer: ") + SDL_GetError());
    self->software_ = true;
    self->outputW_ = width;
    self->outputH_ = height;
    // Headless starts with one pixel per screen unit; ResizeSurface can change that ratio later.
    context.SetScreen({static_cast<float>(width), static_cast<float>(height)}, 1.0f);
    Status status = self->InitCommon();
    if (!status) return status;
    return self;
}

// The pixel size is the screen size times the ratio: 800x600 at 1.5 needs a surface of 1200x900.
// All checks and allocations come before the first change to the members, so an error from them
// leaves the renderer as it was.
Status UiRenderer::ResizeSurface(Vec2 screen, float pixelRatio) {
    if (!surface_) return Status::Error("only a headless renderer draws on a surface of its own");
    // Written as a negation so that NaN, which fails every comparison, also falls back to 1.
    if (!(pixelRatio > 0)) pixelRatio = 1.0f;
    const int width = static_cast<int>(std::lround(screen.x * pixelRatio));
    const int height = static_cast<int>(std::lround(screen.y * pixelRatio));
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return Status::Error("screen size " + std::to_string(width) + "x" + std::to_string(height) + " is not between 1x1 and 16384x16384");
    // Only the pixel count decides whether a new surface is needed. Going from 1600x1200 at ratio
    // 1 to 800x600 at ratio 2 keeps the surface, yet the context still gets the new screen and
    // everything is redrawn.
    if (width != surface_->w || height != surface_->h) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (!renderer) {
            // The message is copied before the surface is freed, since later SDL calls may replace
            // the error text.
            std::string problem = std::string("cannot make a drawing surface: ") + SDL_GetError();
            if (surface) SDL_FreeSurface(surface);
            return Status::Error(problem);
        }
        // The painters keep textures of the old renderer: they go with it.
        painter_.reset();
        texts_.reset();
        shapes_.reset();
        sprites_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
        surface_ = surface;
        renderer_ = renderer;
        outputW_ = width;
        outputH_ = height;
        // The remembered clip described the old renderer; a new one starts without a clip.
        clipSet_ = false;
        if (Status made = InitCommon(); !made) return made;
    }
    context_.SetScreen(screen, pixelRatio);
    invalidated_ = true;
    return {};
}

std::optional<UiRenderer::WindowBackend> UiRenderer::ParseWindowBackend(std::string_view name) {
    if (name == "auto") return WindowBackend::Auto;
    if (name == "software") return WindowBackend::Software;
    if (name == "accelerated") return WindowBackend::Accelerated;
    return std::nullopt;
}

// Lowercases the name and looks for a known rasteriser anywhere in it, because drivers add details
// around it. An empty name gives false, so an unknown renderer does not count as software.
bool UiRenderer::IsSoftwareRasteriser(std::string_view glRenderer) {
    std::string lower(glRenderer);
    // tolower is undefined for negative values, which a plain char can hold, hence the detour
    // through unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

namespace {

// The OpenGL renderer string of the context an SDL OpenGL renderer has made
// current; empty when the renderer is not an OpenGL one.
std::string OpenGlRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return {};
    std::string name = info.name;
    // A prefix test, so that SDL's OpenGL ES drivers, such as "opengles2", match as well as
    // "opengl".
    if (name.rfind("opengl", 0) != 0) return {};
    // glGetString only gives an answer while a context is current on this thread.
    if (!SDL_GL_GetCurrentContext()) return {};
    constexpr unsigned kGlRenderer = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up at run time through SDL, so this code needs no link to an OpenGL library. A failed
    // lookup ends in an empty name.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

}  // namespace

// Decides in two stages. First the request and the probe's findings may rule out acceleration
// before any OpenGL is loaded here; then an accelerated renderer is tried and, in Auto, turned
// down if its own name shows a CPU rasteriser. Whatever leaves renderer_ null ends at the software
// renderer, so even an explicit Accelerated request falls back to it when creation fails.
Result<std::unique_ptr<UiRenderer>> UiRenderer::CreateForWindow(UiContext& context, SDL_Window* window, std::filesystem::path assetsDir,
                                                                 WindowBackend backend, const OpenGlProbe::Outcome* probed) {
    using R = Result<std::unique_ptr<UiRenderer>>;
    if (!window) return R::Error("no window to draw in");
    std::unique_ptr<UiRenderer> self(new UiRenderer(context, std::move(assetsDir)));
    self->window_ = window;
    // A reference into the new object: each assignment below directly sets what ChoiceReason()
    // returns.
    std::string& reason = self->choiceReason_;
    bool tryAccelerated = backend != WindowBackend::Software;
    if (backend == WindowBackend::Software) {
        reason = "asked for (--renderer software)";
    } else if (backend == WindowBackend::Auto && probed && !probed->gpuDevices) {
        reason = "no graphics card here (" + probed->error + ")";
        tryAccelerated = false;
    } else if (backend == WindowBackend::Auto && probed && IsSoftwareRasteriser(probed->renderer)) {
        reason = "OpenGL here is " + probed->renderer + ", which draws on the CPU: the software renderer costs less";
        // With a software time of 1000 us the limit is 1250: a card at 1200 us keeps the window,
        // one at 1300 us loses it. The test for a positive software time keeps a missing
        // measurement from making the limit 0, which any card time would exceed.
        tryAccelerated = false;
    } else if (backend == WindowBackend::Auto && probed && probed->softwareMicros > 0 &&
               probed->acceleratedMicros > kCardSlowerBy * probed->softwareMicros) {
        reason = "OpenGL here (" + probed->renderer + ") drew a test frame in " + std::to_string(std::lround(probed->acceleratedMicros)) +
                 " us, the software renderer in " + std::to_string(std::lround(probed->softwareMicros)) + " us";
        tryAccelerated = false;
    }
    if (tryAccelerated) {
        // No vsync: presenting must not block the main loop, which also waits for MIDI.
        self->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        // Must follow the creation of the renderer, which leaves its OpenGL context current for
        // the name query.
        std::string gl = self->renderer_ ? OpenGlRendererName(self->renderer_) : std::string();
        if (!self->renderer_) {
            reason = std::string("no accelerated renderer (") + SDL_GetError() + ")";
        } else if (backend == WindowBackend::Accelerated) {
            reason = "asked for (--renderer accelerated)" + (gl.empty() ? std::string() : "; OpenGL is " + gl);
        } else if (!gl.empty() && IsSoftwareRasteriser(gl)) {
            reason = "OpenGL here is " + gl + ", which draws on the CPU: the software renderer costs less";
            // A window can have only one SDL renderer at a time, so this one has to go before the
            // software one is made. The null pointer then leads into the fallback below.
            SDL_DestroyRenderer(self->renderer_);
            self->renderer_ = nullptr;
        } else {
            reason = gl.empty() ? std::string("a graphics card") : "a graphics card (OpenGL: " + gl + ")";
            if (probed && probed->acceleratedMicros > 0)
                reason += ", a test frame in " + std::to_string(std::lround(probed->acceleratedMicros)) + " us against " +
                          std::to_string(std::lround(probed->softwareMicros)) + " us in software";
            if (probed && !probed->error.empty()) reason += "; " + probed->error;
        }
    }
    if (!self->renderer_) {
        // The window surface itself, not a texture behind it: SDL would otherwise
        // draw the surface with the very OpenGL that was just turned down.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        self->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!self->renderer_) return R::Error(std::string("cannot make a renderer for the window: ") + SDL_GetError());
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(self->renderer_, &info);
    // Taken from the renderer that was really created, not from the request. It has to be set
    // before SyncScreen, whose EnsureTarget skips the target texture for software renderers.
    self->software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    self->SyncScreen();
    Status status = self->InitCommon();
    if (!status) return status;
    return self;
}

// Builds the painters for the current renderer_, both at creation and after ResizeSurface has
// replaced it. The SdlPainter comes last because it is handed the other three.
Status UiRenderer::InitCommon() {
    FontLibrary& fonts = context_.Fonts();
    shapes_ = std::make_unique<detail::ShapePainter>(renderer_);
    // Headless only. On a software window the surface can be replaced, so Render() passes it anew
    // before each drawing.
    if (surface_) shapes_->SetDirectSurface(surface_);
    texts_ = std::make_unique<detail::TextPainter>(renderer_, fonts);
    sprites_ = std::make_unique<detail::SpriteCache>(renderer_, assetsDir_);
    painter_ = std::make_unique<detail::SdlPainter>(fonts, *shapes_, *texts_, *sprites_, renderer_);
    return {};
}

std::string UiRenderer::BackendName() const {
    if (surface_) return "software (headless surface)";
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    return std::string(info.name ? info.name : "?") + (target_ ? " (kept target texture)" : "");
}

// Runs at the start of each Render(), so a resize is noticed even without an event. Headless
// returns at once: its screen is set by CreateHeadless and ResizeSurface.
void UiRenderer::SyncScreen() {
    if (!window_) return;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Without a usable output size the window size stands in, which makes the ratio 1.
    if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ow <= 0 || oh <= 0) {
        ow = ww;
        oh = wh;
    }
    // A window 1280 units wide with an output of 2560 pixels gives 2. The width alone decides, and
    // a zero width gives 1 instead of a division by zero.
    float ratio = ww > 0 ? static_cast<float>(ow) / static_cast<float>(ww) : 1.0f;
    context_.SetScreen({static_cast<float>(ww), static_cast<float>(wh)}, ratio);
    // The stored size starts at 0x0, so the first call for a window with a real size also creates
    // the target texture.
    if (ow != outputW_ || oh != outputH_) {
        outputW_ = ow;
        outputH_ = oh;
        invalidated_ = true;
        EnsureTarget();
    }
}

// Replaces the kept texture with one of the current output size. Its content starts undefined,
// which is why SyncScreen sets invalidated_ along with this call. Headless and software windows
// need none, as their surface itself keeps the picture.
void UiRenderer::EnsureTarget() {
    if (!window_ || software_) return;
    if (target_) SDL_DestroyTexture(target_);
    // Cleared before the size check and the creation, so that neither an empty output nor a
    // failure leaves a dangling pointer.
    target_ = nullptr;
    if (outputW_ <= 0 || outputH_ <= 0) return;
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, outputW_, outputH_);
    if (!target_) Log::Warning(std::string("no kept render texture (") + SDL_GetError() + "): every change redraws the whole window");
}

// Only marks the picture as lost; the drawing waits for the next Render(). An exposed or restored
// window needs this although no canvas became dirty.
void UiRenderer::HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) invalidated_ = true;
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
         event.window.event == SDL_WINDOWEVENT_RESTORED))
        invalidated_ = true;
}

// Remembers the last clip and skips SDL calls that would change nothing, since DrawNode asks for a
// clip before each drawable. Null means no clip. Code that sets the clip on the renderer directly
// would make this memory wrong.
void UiRenderer::SetClip(const SDL_Rect* clip) {
    if (!clip && !clipSet_) return;
    if (clip && clipSet_ && SDL_RectEquals(clip, &clip_)) return;
    SDL_RenderSetClipRect(renderer_, clip);
    clipSet_ = clip != nullptr;
    if (clip) clip_ = *clip;
}

bool UiRenderer::Render() {
    SyncScreen();
    if (outputW_ <= 0 || outputH_ <= 0) return false;
    // An accelerated window without a target texture must redraw fully each time, because the back
    // buffer's content is undefined after a present.
    bool full = invalidated_ || context_.Version() != drawnVersion_ || (window_ && !software_ && !target_);
    auto canvases = context_.RootCanvases();

    // Gather the changed areas of every canvas, in output pixels.
    DirtyRegion pixels;
    SDL_Rect screen{0, 0, outputW_, outputH_};
    for (Canvas* canvas : canvases) {
        DirtyRegion& dirty = canvas->Dirty();
        if (dirty.IsAll()) full = true;
        float scale = canvas->ScaleFactor() * context_.PixelRatio();
        if (!full)
            for (const Rect& r : dirty.Rects()) {
                // With the margin of 2, a pixel rect at 10,10 of size 20x20 becomes one at 8,8 of
                // size 24x24, then is cut to the screen.
                SDL_Rect p = ToPixels(r, scale);
                p = {p.x - kDirtyMarginPixels, p.y - kDirtyMarginPixels, p.w + 2 * kDirtyMarginPixels, p.h + 2 * kDirtyMarginPixels};
                SDL_Rect clipped;
                if (Intersect(p, screen, clipped))
                    pixels.Add({static_cast<float>(clipped.x), static_cast<float>(clipped.y), static_cast<float>(clipped.w), static_cast<float>(clipped.h)});
            }
        // Cleared for a full redraw too; otherwise the same areas would come back as changes in
        // the next frame.
        dirty.Clear();
    }
    if (!full && pixels.IsEmpty()) {
        stats_.lastPixelCount = 0;
        return false;
    }
    if (!full) {
        // On a 1000x800 output the limit is 480000 pixels: changed areas adding up to 500000 turn
        // into one full redraw.
        float area = 0;
        for (const Rect& r : pixels.Rects()) area += r.w * r.h;
        if (area > kFullRedrawShare * static_cast<float>(outputW_) * static_cast<float>(outputH_)) full = true;
    }

    if (target_) SDL_SetRenderTarget(renderer_, target_);
    // The software window renderer draws on the window surface, which a resize replaces.
    if (window_ && software_) shapes_->SetDirectSurface(SDL_GetWindowSurface(window_));
    // Pretending that a clip is set gets the following SetClip(nullptr) past its early return, so
    // SDL is really called for this target.
    clipSet_ = true;  // the target changed; set the clip again
    SetClip(nullptr);
    std::vector<SDL_Rect> areas;
    if (full) {
        DrawEverything(nullptr);
        ++stats_.fullRedraws;
        stats_.lastPixelCount = static_cast<uint64_t>(outputW_) * static_cast<uint64_t>(outputH_);
    } else {
        stats_.lastPixelCount = 0;
        for (const Rect& r : pixels.Rects()) {
            SDL_Rect area{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
            DrawEverything(&area);
            areas.push_back(area);
            stats_.lastPixelCount += static_cast<uint64_t>(area.w) * static_cast<uint64_t>(area.h);
        }
        ++stats_.partialRedraws;
        stats_.lastRectCount = pixels.Rects().size();
    }
    SetClip(nullptr);
    PresentFrame(full ? nullptr : &areas);
    // Has to come after PresentFrame, which reads areas through a pointer; the move empties it.
    drawnAreas_ = full ? std::vector<SDL_Rect>{screen} : std::move(areas);
    ++stats_.renders;
    drawnVersion_ = context_.Version();
    invalidated_ = false;
    // Counts only renders that drew, so an idle window does no pruning.
    if (stats_.renders % 256 == 0) texts_->Prune();
    return true;
}

// Ends a frame in one of three ways: headless only flushes, a software window sends the changed
// rects, and otherwise the whole frame is presented.
void UiRenderer::PresentFrame(const std::vector<SDL_Rect>* areas) {
    if (surface_) {
        // SDL may queue draw commands; the flush makes sure that the pixels are in the surface
        // before a caller reads them through Surface().
        SDL_RenderFlush(renderer_);
        return;
    }
    if (software_ && areas) {
        // Only the changed parts of the window surface go to the screen.
        SDL_RenderFlush(renderer_);
        // If the partial update fails, control falls through to a present of the whole window.
        if (SDL_UpdateWindowSurfaceRects(window_, areas->data(), static_cast<int>(areas->size())) == 0) return;
    }
    // Even after a partial redraw the whole texture is copied, as the back buffer cannot be relied
    // on to hold the previous frame. The render target stays on the window afterwards; Render()
    // selects the texture again.
    if (target_) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer_);
}

void UiRenderer::DrawEverything(const SDL_Rect* area) {
    SetClip(area);
    SDL_Rect all{0, 0, outputW_, outputH_};
    // The area starts from opaque black, so translucent drawables blend with this frame's layers
    // and not with their own earlier pixels.
    shapes_->FillFlat(area ? *area : all, SDL_Color{0, 0, 0, 255});
    for (Canvas* canvas : context_.RootCanvases()) DrawCanvas(*canvas, area);
}

// Walks the tree and drops a whole branch once its mask misses the area. An unmasked node outside
// the area is still visited, since its own rect does not limit what its children draw; DrawNode
// does the finer test.
void UiRenderer::DrawCanvas(Canvas& canvas, const SDL_Rect* area) {
    float scale = canvas.ScaleFactor() * context_.PixelRatio();
    UiTree::Walk(canvas, [&](const UiNode& node) {
        if (node.clipped && area) {
            SDL_Rect clip = ToPixels(node.clip, scale), inside;
            if (!Intersect(clip, *area, inside)) return false;  // everything below is masked out
        }
        DrawNode(node, scale, area);
        return true;
    });
}

// Draws the node's drawables in component order, so a later one covers an earlier one. The clip
// begins as the whole output and is narrowed by the mask and then the area; an empty result at
// either step ends the node.
void UiRenderer::DrawNode(const UiNode& node, float scale, const SDL_Rect* area) {
    const auto& components = node.object->Components();
    bool any = false;
    // Nodes without a Drawable leave here, before any clip or rect is worked out.
    for (const auto& component : components)
        if (dynamic_cast<const Drawable*>(component.get())) any = true;
    if (!any) return;

    // The clip of this node: its masks and the area being redrawn.
    SDL_Rect clip{0, 0, outputW_, outputH_};
    bool clipped = false;
    if (node.clipped) {
        SDL_Rect mask = ToPixels(node.clip, scale);
        if (!Intersect(mask, clip, clip)) return;
        clipped = true;
    }
    if (area) {
        if (!Intersect(*area, clip, clip)) return;
        clipped = true;
    }
    SDL_Rect box = ToPixels(node.worldRect, scale);
    // The second value combines canvas and node scale: a scale of 2 with a node scale of 1.5 gives
    // 3. Only the vertical node scale counts.
    DrawArea drawArea{{static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.w), static_cast<float>(box.h)},
                      scale * node.transform.scale.y};

    for (const auto& component : components) {
        auto* drawable = dynamic_cast<const Drawable*>(component.get());
        if (!drawable || !drawable->IsDrawn()) continue;
        // Tests the drawable's own bounds rather than the node's box, since the two may differ.
        SDL_Rect bounds = detail::SdlPainter::ToSdl(drawable->Bounds(*painter_, drawArea)), visible;
        if (bounds.w <= 0 || bounds.h <= 0 || !Intersect(bounds, clip, visible)) continue;
        // Set only once something is known to be visible, so skipped drawables cause no clip
        // changes. With neither mask nor area the clip is lifted, which also removes the one a
        // previous node left.
        SetClip(clipped ? &clip : nullptr);
        drawable->Draw(*painter_, drawArea);
    }
}

Status UiRenderer::Screenshot(const std::filesystem::path& file) {
    // The result is ignored: when nothing changed, the picture from the last drawing is still the
    // right one.
    Render();
    std::string path = file.string();
    if (surface_) {
        SDL_RenderFlush(renderer_);
        return detail::SavePngFile(surface_, path);
    }
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, outputW_, outputH_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot) return Status::Error(std::string("cannot make a screenshot surface: ") + SDL_GetError());
    // PresentFrame left the window as the render target, so the kept texture is selected for
    // reading and deselected again afterwards.
    if (target_) SDL_SetRenderTarget(renderer_, target_);
    int read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch);
    if (target_) SDL_SetRenderTarget(renderer_, nullptr);
    Status status;
    if (read != 0)
        status = Status::Error(std::string("cannot read the window's pixels: ") + SDL_GetError());
    else
        status = detail::SavePngFile(shot, path);
    // Reached after a failed read as well as after a save, so the temporary surface is freed
    // either way.
    SDL_FreeSurface(shot);
    return status;
}

}  // namespace clavis

/*
 * Draws filled rectangles by splitting them into bands of flat rows plus up to four corner
 * squares. Fill clamps the radius and lays out the pieces, Band cuts a gradient into single-colour
 * runs, and each run ends in FillFlat, which writes straight into the software surface through
 * FillDirect or falls back to the renderer. Corners are copied from cached white masks tinted on
 * use. Those textures belong to the renderer, so Reset must run before it is destroyed.
 */
#include "engine/render/detail/ShapePainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace clavis::detail {

namespace {

SDL_Color Mix(SDL_Color a, SDL_Color b, float t) {
    // Rounds half up like lround for these values (0 to 255), without its call: a
    // gradient mixes a colour for every row it draws.
    auto m = [t](Uint8 x, Uint8 y) { return static_cast<Uint8>(x + (static_cast<float>(y) - x) * t + 0.5f); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

bool Same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

ShapePainter::~ShapePainter() { Reset(); }

void ShapePainter::Reset() {
    for (auto& [radius, texture] : corners_)
        if (texture) SDL_DestroyTexture(texture);
    corners_.clear();
}

SDL_Texture* ShapePainter::CornerTexture(int radius, int corner) {
    // corner is 0 to 3, so each pair gets its own key: radius 5, corner 2 gives 22.
    int key = radius * 4 + corner;
    auto it = corners_.find(key);
    if (it != corners_.end()) return it->second;
    // A quarter of a circle of `radius` filling the corner square (top-left:
    // centred at (radius, radius)); white, alpha = pixel coverage from 4×4
    // samples. One texture per corner: flipped copies are slow in software.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, radius, radius, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* texture = nullptr;
    if (surface) {
        auto* pixels = static_cast<Uint32*>(surface->pixels);
        int pitch = surface->pitch / 4;
        float r = static_cast<float>(radius);
        float cx = (corner & 1) ? 0 : r, cy = (corner & 2) ? 0 : r;  // the circle's centre
        for (int y = 0; y < radius; ++y)
            for (int x = 0; x < radius; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        // The sample's offset from the circle's centre, taken at the middle of
                        // each of the 4×4 subcells: 0.125, 0.375, 0.625 and 0.875 of a pixel.
                        float px = x + (sx + 0.5f) / 4 - cx, py = y + (sy + 0.5f) / 4 - cy;
                        if (px * px + py * py <= r * r) ++inside;
                    }
                // Maps 0 to 16 covered samples onto 0 to 255; 8 of 16 gives 127.5, rounded to 128.
                Uint32 alpha = static_cast<Uint32>(std::lround(inside * 255.0 / 16));
                pixels[y * pitch + x] = (alpha << 24) | 0x00FFFFFFu;
            }
        texture = SDL_CreateTextureFromSurface(renderer_, surface);
        SDL_FreeSurface(surface);
        if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    // A failure is cached as null too, so it is not retried until Reset; Corner then leaves that
    // square empty.
    corners_[key] = texture;
    return texture;
}

// Accepts the two 32-bit formats with red, green and blue at bits 16, 8 and 0; RGB888 leaves the
// top byte unused, so one pixel layout serves both. Any other surface turns direct writes off.
void ShapePainter::SetDirectSurface(SDL_Surface* surface) {
    direct_ = nullptr;
    if (surface && surface->format && surface->format->BytesPerPixel == 4 &&
        (surface->format->format == SDL_PIXELFORMAT_ARGB8888 || surface->format->format == SDL_PIXELFORMAT_RGB888))
        direct_ = surface;
}

// Returns true when the fill is done, which includes a rect wholly outside the clip or surface;
// false sends FillFlat to the renderer. The clip has to be applied by hand because these writes
// bypass SDL.
bool ShapePainter::FillDirect(const SDL_Rect& rect, SDL_Color color) {
    if (!direct_ || SDL_MUSTLOCK(direct_)) return false;
    SDL_RenderFlush(renderer_);  // what the renderer has queued lies below
    SDL_Rect area{0, 0, direct_->w, direct_->h};
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_Rect clip;
        SDL_RenderGetClipRect(renderer_, &clip);
        if (!SDL_IntersectRect(&area, &clip, &area)) return true;
    }
    SDL_Rect target;
    if (!SDL_IntersectRect(&area, &rect, &target)) return true;
    auto* base = static_cast<Uint8*>(direct_->pixels);
    const Uint32 a = color.a;
    if (a == 255) {
        Uint32 pixel = 0xFF000000u | (Uint32{color.r} << 16) | (Uint32{color.g} << 8) | color.b;
        for (int y = target.y; y < target.y + target.h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(base + static_cast<size_t>(y) * static_cast<size_t>(direct_->pitch)) + target.x;
            std::fill_n(row, target.w, pixel);
        }
        return true;
    }
    // Source over: c = s·a + d·(1 − a), alpha likewise, rounded to 8 bits as
    // (v + 128 + (v + 128) / 256) / 256. Two channels at a time in 16-bit lanes:
    // a lane holds at most 255 · 255.
    const Uint32 inv = 255 - a;
    const Uint32 srcRb = ((Uint32{color.r} << 16) | color.b) * a;
    // The source's alpha lane is 255 before the multiply, so an opaque destination stays opaque:
    // 255 · 128 + 255 · 127 = 65025, which lanes turns back into 255.
    const Uint32 srcAg = ((Uint32{255} << 16) | color.g) * a;
    // Divides both lanes by 255 with rounding. For s = 200, a = 128, d = 100 a lane holds 25600 +
    // 12700 = 38300; adding 128 gives 38428, adding its high byte 150 gives 38578, and the shift
    // leaves 150. The largest sum, 65025 + 128 + 254, stays below 65536, so nothing carries into
    // the other lane.
    auto lanes = [](Uint32 v) {
        v += 0x00800080u;
        return ((v + ((v >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    };
    for (int y = target.y; y < target.y + target.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(base + static_cast<size_t>(y) * static_cast<size_t>(direct_->pitch)) + target.x;
        for (int x = 0; x < target.w; ++x) {
            Uint32 d = row[x];
            Uint32 rb = lanes((d & 0x00FF00FFu) * inv + srcRb);
            Uint32 ag = lanes(((d >> 8) & 0x00FF00FFu) * inv + srcAg);
            row[x] = rb | (ag << 8);
        }
    }
    return true;
}

void ShapePainter::FillFlat(const SDL_Rect& rect, SDL_Color color) {
    if (rect.w <= 0 || rect.h <= 0 || color.a == 0) return;
    if (FillDirect(rect, color)) return;
    SDL_SetRenderDrawBlendMode(renderer_, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderFillRect(renderer_, &rect);
}

void ShapePainter::Band(int x0, int x1, int y0, int y1, SDL_Color top, SDL_Color bottom) {
    if (x1 <= x0 || y1 <= y0) return;
    if (Same(top, bottom)) {
        FillFlat({x0, y0, x1 - x0, y1 - y0}, top);
        return;
    }
    // A vertical gradient as runs of rows that round to one colour: as exact as
    // per-pixel shading at 8 bits a channel, and a few flat fills instead of
    // rasterised triangles (which the software renderer draws slowly).
    int height = y1 - y0;
    int runStart = y0;
    SDL_Color run = Mix(top, bottom, 0.5f / static_cast<float>(height));
    // Runs one step past the last row so that the final run is flushed. Colours are sampled at row
    // centres: a channel going from 0 to 2 over 4 rows gives 0, 1, 1, 2, hence three fills.
    for (int y = y0 + 1; y <= y1; ++y) {
        SDL_Color c = y < y1 ? Mix(top, bottom, (static_cast<float>(y - y0) + 0.5f) / static_cast<float>(height)) : run;
        if (y < y1 && Same(c, run)) continue;
        FillFlat({x0, runStart, x1 - x0, y - runStart}, run);
        runStart = y;
        run = c;
    }
}

void ShapePainter::Corner(int x, int y, int radius, int corner, SDL_Color color) {
    SDL_Texture* texture = CornerTexture(radius, corner);
    if (!texture) return;
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    SDL_Rect target{x, y, radius, radius};
    SDL_RenderCopy(renderer_, texture, nullptr, &target);
}

void ShapePainter::Fill(const SDL_Rect& rect, int radius, CornerSet corners, SDL_Color top, SDL_Color bottom) {
    if (rect.w <= 0 || rect.h <= 0 || (top.a == 0 && bottom.a == 0)) return;
    // At most half the shorter side, so that opposite corners cannot overlap: a 20×10 rect asked
    // for radius 8 gets 5.
    radius = std::clamp(radius, 0, std::min(rect.w, rect.h) / 2);
    const int x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    if (radius == 0) {
        Band(x, x + w, y, y + h, top, bottom);
        return;
    }
    bool tl = corners == CornerSet::All || corners == CornerSet::Top || corners == CornerSet::Left;
    bool tr = corners == CornerSet::All || corners == CornerSet::Top || corners == CornerSet::Right;
    bool bl = corners == CornerSet::All || corners == CornerSet::Bottom || corners == CornerSet::Left;
    bool br = corners == CornerSet::All || corners == CornerSet::Bottom || corners == CornerSet::Right;
    int rt = (tl || tr) ? radius : 0;
    int rb = (bl || br) ? radius : 0;
    auto at = [&](float yy) { return Mix(top, bottom, h > 0 ? std::clamp((yy - y) / static_cast<float>(h), 0.0f, 1.0f) : 0.0f); };

    if (rt > 0) {
        // Each corner is tinted with one colour, the gradient's value halfway down the corner's
        // height.
        SDL_Color c = at(y + rt * 0.5f);
        // The band stops short of a rounded corner but runs to the edge where the corner is
        // square.
        Band(x + (tl ? radius : 0), x + w - (tr ? radius : 0), y, y + rt, top, at(static_cast<float>(y + rt)));
        if (tl) Corner(x, y, radius, 0, c);
        if (tr) Corner(x + w - radius, y, radius, 1, c);
    }
    Band(x, x + w, y + rt, y + h - rb, at(static_cast<float>(y + rt)), at(static_cast<float>(y + h - rb)));
    if (rb > 0) {
        SDL_Color c = at(y + h - rb * 0.5f);
        Band(x + (bl ? radius : 0), x + w - (br ? radius : 0), y + h - rb, y + h, at(static_cast<float>(y + h - rb)), bottom);
        if (bl) Corner(x, y + h - radius, radius, 2, c);
        if (br) Corner(x + w - radius, y + h - radius, radius, 3, c);
    }
}

}  // namespace clavis::detail

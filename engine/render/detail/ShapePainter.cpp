#include "engine/render/detail/ShapePainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace clavis::detail {

namespace {

SDL_Color Mix(SDL_Color a, SDL_Color b, float t) {
    auto m = [t](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(x + (static_cast<float>(y) - x) * t)); };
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

SDL_Texture* ShapePainter::CornerTexture(int radius) {
    auto it = corners_.find(radius);
    if (it != corners_.end()) return it->second;
    // The top-left quarter of a circle of `radius` centred at (radius, radius):
    // white, alpha = pixel coverage from 4×4 samples.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, radius, radius, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* texture = nullptr;
    if (surface) {
        auto* pixels = static_cast<Uint32*>(surface->pixels);
        int pitch = surface->pitch / 4;
        float r = static_cast<float>(radius);
        for (int y = 0; y < radius; ++y)
            for (int x = 0; x < radius; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        float px = x + (sx + 0.5f) / 4 - r, py = y + (sy + 0.5f) / 4 - r;
                        if (px * px + py * py <= r * r) ++inside;
                    }
                Uint32 alpha = static_cast<Uint32>(std::lround(inside * 255.0 / 16));
                pixels[y * pitch + x] = (alpha << 24) | 0x00FFFFFFu;
            }
        texture = SDL_CreateTextureFromSurface(renderer_, surface);
        SDL_FreeSurface(surface);
        if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    corners_[radius] = texture;
    return texture;
}

void ShapePainter::FillFlat(const SDL_Rect& rect, SDL_Color color) {
    if (rect.w <= 0 || rect.h <= 0 || color.a == 0) return;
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
    SDL_SetRenderDrawBlendMode(renderer_, top.a == 255 && bottom.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    auto fx0 = static_cast<float>(x0), fx1 = static_cast<float>(x1), fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1);
    SDL_Vertex vertices[4] = {
        {{fx0, fy0}, top, {0, 0}}, {{fx1, fy0}, top, {0, 0}}, {{fx1, fy1}, bottom, {0, 0}}, {{fx0, fy1}, bottom, {0, 0}}};
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, nullptr, vertices, 4, indices, 6);
}

void ShapePainter::Corner(int x, int y, int radius, SDL_RendererFlip flip, SDL_Color color) {
    SDL_Texture* texture = CornerTexture(radius);
    if (!texture) return;
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    SDL_Rect target{x, y, radius, radius};
    SDL_RenderCopyEx(renderer_, texture, nullptr, &target, 0, nullptr, flip);
}

void ShapePainter::Fill(const SDL_Rect& rect, int radius, CornerSet corners, SDL_Color top, SDL_Color bottom) {
    if (rect.w <= 0 || rect.h <= 0 || (top.a == 0 && bottom.a == 0)) return;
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
        SDL_Color c = at(y + rt * 0.5f);
        Band(x + (tl ? radius : 0), x + w - (tr ? radius : 0), y, y + rt, top, at(static_cast<float>(y + rt)));
        if (tl) Corner(x, y, radius, SDL_FLIP_NONE, c);
        if (tr) Corner(x + w - radius, y, radius, SDL_FLIP_HORIZONTAL, c);
    }
    Band(x, x + w, y + rt, y + h - rb, at(static_cast<float>(y + rt)), at(static_cast<float>(y + h - rb)));
    if (rb > 0) {
        SDL_Color c = at(y + h - rb * 0.5f);
        Band(x + (bl ? radius : 0), x + w - (br ? radius : 0), y + h - rb, y + h, at(static_cast<float>(y + h - rb)), bottom);
        if (bl) Corner(x, y + h - radius, radius, SDL_FLIP_VERTICAL, c);
        if (br) Corner(x + w - radius, y + h - radius, radius, static_cast<SDL_RendererFlip>(SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL), c);
    }
}

}  // namespace clavis::detail

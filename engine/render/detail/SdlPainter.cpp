/*
 * Turns float rects and colours into SDL's integer types and passes each drawing call on to the
 * shape, sprite or text painter. Sprites are drawn here, from the texture the cache hands back.
 */
#include "engine/render/detail/SdlPainter.h"

#include <algorithm>
#include <cmath>

#include "engine/render/detail/ShapePainter.h"
#include "engine/render/detail/SpriteCache.h"
#include "engine/render/detail/TextPainter.h"

namespace clavis::detail {

SDL_Color SdlPainter::ToSdl(const Color& c) {
    auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

SDL_Rect SdlPainter::ToSdl(const Rect& r) {
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.Right())), y1 = static_cast<int>(std::lround(r.Bottom()));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void SdlPainter::FillRect(const Rect& rect, int radius, CornerSet corners, const Color& top, const Color& bottom) {
    shapes_.Fill(ToSdl(rect), radius, corners, ToSdl(top), ToSdl(bottom));
}

bool SdlPainter::DrawSprite(const std::string& assetPath, const Rect& rect, const Color& tint) {
    SDL_Texture* texture = sprites_.Get(assetPath);
    if (!texture) return false;
    SDL_Color c = ToSdl(tint);
    SDL_Rect box = ToSdl(rect);
    // The texture is shared by all uses of the path, so tint and alpha are set before each copy.
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    SDL_RenderCopy(renderer_, texture, nullptr, &box);
    return true;
}

void SdlPainter::DrawText(const Component& owner, int slot, const TextLayout& layout, Vec2 topLeft, const Color& color) {
    texts_.Draw(owner, slot, layout, static_cast<int>(std::lround(topLeft.x)), static_cast<int>(std::lround(topLeft.y)), ToSdl(color));
}

}  // namespace clavis::detail

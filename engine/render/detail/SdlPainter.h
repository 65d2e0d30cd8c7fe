/*
 * Declares the adapter that lets UI code draw through the Painter interface while the work goes to
 * separate shape, text and sprite painters.
 */
#pragma once
#include <SDL_render.h>

#include "engine/ui/Painter.h"

namespace clavis::detail {

class ShapePainter;
class SpriteCache;
class TextPainter;

// The renderer's Painter: shapes, sprites and text through one SDL renderer, with
// rects rounded to whole output pixels.
class SdlPainter final : public Painter {
public:
    SdlPainter(FontLibrary& fonts, ShapePainter& shapes, TextPainter& texts, SpriteCache& sprites, SDL_Renderer* renderer)
        : fonts_(fonts), shapes_(shapes), texts_(texts), sprites_(sprites), renderer_(renderer) {}

    FontLibrary& Fonts() override { return fonts_; }
    void FillRect(const Rect& rect, int radius, CornerSet corners, const Color& top, const Color& bottom) override;
    // Returns false when the cache has no texture for the path; nothing is drawn then, and the
    // caller can draw something else.
    bool DrawSprite(const std::string& assetPath, const Rect& rect, const Color& tint) override;
    void DrawText(const Component& owner, int slot, const TextLayout& layout, Vec2 topLeft, const Color& color) override;

    static SDL_Color ToSdl(const Color& c);
    static SDL_Rect ToSdl(const Rect& r);

private:
    // Borrowed, not owned: everything here must outlive the painter.
    FontLibrary& fonts_;
    ShapePainter& shapes_;
    TextPainter& texts_;
    SpriteCache& sprites_;
    SDL_Renderer* renderer_;
};

}  // namespace clavis::detail

#pragma once
#include <SDL_render.h>

#include <map>

#include "engine/ui/Image.h"

namespace clavis::detail {

// Filled rectangles in output pixels: flat, with a vertical gradient, and with
// anti-aliased rounded corners (quarter-circle alpha masks, a texture per radius
// and corner).
// The pieces of one shape never overlap, so translucent shapes blend evenly.
class ShapePainter {
public:
    explicit ShapePainter(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~ShapePainter();
    ShapePainter(const ShapePainter&) = delete;
    ShapePainter& operator=(const ShapePainter&) = delete;

    // top: the colour at the top edge, bottom: at the bottom edge.
    void Fill(const SDL_Rect& rect, int radius, CornerSet corners, SDL_Color top, SDL_Color bottom);
    void FillFlat(const SDL_Rect& rect, SDL_Color color);

    // Textures belong to the renderer; drop them when it is recreated.
    void Reset();

    // The surface the software renderer draws on, when there is one: flat fills
    // are then written straight into it. SDL's own fill uses non-temporal stores
    // whose partial-line tails stall on every layer drawn over the same pixels,
    // which made a redrawn key cost milliseconds. Null: fill through the renderer.
    void SetDirectSurface(SDL_Surface* surface);

private:
    void Band(int x0, int x1, int y0, int y1, SDL_Color top, SDL_Color bottom);
    // corner: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    void Corner(int x, int y, int radius, int corner, SDL_Color color);
    SDL_Texture* CornerTexture(int radius, int corner);

    bool FillDirect(const SDL_Rect& rect, SDL_Color color);

    SDL_Renderer* renderer_;
    SDL_Surface* direct_ = nullptr;
    std::map<int, SDL_Texture*> corners_;  // by radius * 4 + corner
};

}  // namespace clavis::detail

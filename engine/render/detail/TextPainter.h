#pragma once
#include <SDL_render.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/ui/Text.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {
class FontLibrary;
}

namespace clavis::detail {

// Draws Text components: each one's rendered lines are kept as a white texture
// (tinted by the colour when drawn) until its text, size or layout changes.
class TextPainter {
public:
    TextPainter(SDL_Renderer* renderer, FontLibrary& fonts) : renderer_(renderer), fonts_(fonts) {}
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // The pixel rect the text covers when drawn into `box` (output pixels) at
    // `pixelSize`; empty when there is nothing to draw.
    SDL_Rect Bounds(const Text& text, const SDL_Rect& box, int pixelSize);
    void Draw(const Text& text, const SDL_Rect& box, int pixelSize);

    // Forgets the textures of texts that no longer exist.
    void Prune();
    void Reset();
    size_t CachedCount() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<Component> owner;
        std::string text;
        int pixelSize = 0;
        bool bold = false;
        int wrapWidth = 0;
        TextAlignment alignment = TextAlignment::MiddleCenter;
        int boxWidth = 0;
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        int usedPixelSize = 0;  // after shrinking to fit
    };
    Entry* Prepare(const Text& text, const SDL_Rect& box, int pixelSize);
    SDL_Rect Place(const Text& text, const Entry& entry, const SDL_Rect& box) const;

    SDL_Renderer* renderer_;
    FontLibrary& fonts_;
    std::unordered_map<const Text*, Entry> entries_;
};

}  // namespace clavis::detail

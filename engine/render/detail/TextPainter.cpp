/*
 * Rasterises a text block once in white and afterwards copies the cached texture tinted with the
 * wanted colour. Draw looks up the entry by owner address and slot and rebuilds it when the text,
 * size, weight or alignment differs. Prune drops entries whose owner is gone, and Reset drops all
 * of them.
 */
#include "engine/render/detail/TextPainter.h"

#include <SDL_ttf.h>

#include "engine/core/Component.h"
#include "engine/ui/FontLibrary.h"

namespace clavis::detail {

TextPainter::~TextPainter() { Reset(); }

void TextPainter::Reset() {
    for (auto& [key, entry] : entries_)
        if (entry.texture) SDL_DestroyTexture(entry.texture);
    entries_.clear();
}

void TextPainter::Prune() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextPainter::Draw(const Component& owner, int slot, const TextLayout& layout, int x, int y, SDL_Color color) {
    if (layout.Empty() || color.a == 0) return;
    int align = HorizontalPart(layout.Style().alignment);
    Entry& entry = entries_[Key{&owner, slot}];
    // Colour is left out since it is applied at copy time. The expired check matters because the
    // key is a bare address: a new component at a dead one's address finds the old entry and must
    // replace its expired owner, or Prune would drop it.
    if (!entry.texture || entry.text != layout.BrokenText() || entry.pixelSize != layout.PixelSize() || entry.bold != layout.Style().bold ||
        entry.align != align || entry.owner.expired()) {
        if (entry.texture) SDL_DestroyTexture(entry.texture);
        // Clears the destroyed texture's pointer before any early return below; a null texture
        // makes the next Draw try again.
        entry = Entry{};
        entry.owner = owner.weak_from_this();
        entry.text = layout.BrokenText();
        entry.pixelSize = layout.PixelSize();
        entry.bold = layout.Style().bold;
        entry.align = align;
        TTF_Font* font = fonts_.Get(entry.pixelSize, entry.bold);
        if (!font) return;
        // The lines are already broken; the rasteriser only places them.
        TTF_SetFontWrappedAlign(font, align == 0 ? TTF_WRAPPED_ALIGN_LEFT : align == 1 ? TTF_WRAPPED_ALIGN_CENTER : TTF_WRAPPED_ALIGN_RIGHT);
        SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, entry.text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
        if (!surface) return;
        entry.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        entry.w = surface->w;
        entry.h = surface->h;
        SDL_FreeSurface(surface);
        if (!entry.texture) return;
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    }
    if (!entry.texture) return;
    SDL_Rect placed{x, y, entry.w, entry.h};
    SDL_SetTextureColorMod(entry.texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(entry.texture, color.a);
    SDL_RenderCopy(renderer_, entry.texture, nullptr, &placed);
}

}  // namespace clavis::detail

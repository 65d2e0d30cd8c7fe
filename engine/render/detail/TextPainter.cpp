#include "engine/render/detail/TextPainter.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "engine/ui/FontLibrary.h"

namespace clavis::detail {

namespace {

int HorizontalPart(TextAlignment a) {  // 0 left, 1 centre, 2 right
    switch (a) {
        case TextAlignment::UpperLeft: case TextAlignment::MiddleLeft: case TextAlignment::LowerLeft: return 0;
        case TextAlignment::UpperCenter: case TextAlignment::MiddleCenter: case TextAlignment::LowerCenter: return 1;
        default: return 2;
    }
}

int VerticalPart(TextAlignment a) {  // 0 top, 1 middle, 2 bottom
    switch (a) {
        case TextAlignment::UpperLeft: case TextAlignment::UpperCenter: case TextAlignment::UpperRight: return 0;
        case TextAlignment::MiddleLeft: case TextAlignment::MiddleCenter: case TextAlignment::MiddleRight: return 1;
        default: return 2;
    }
}

SDL_Color ToSdl(const Color& c) {
    auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

}  // namespace

TextPainter::~TextPainter() { Reset(); }

void TextPainter::Reset() {
    for (auto& [text, entry] : entries_)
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

TextPainter::Entry* TextPainter::Prepare(const Text& text, const SDL_Rect& box, int pixelSize) {
    if (text.GetText().empty() || pixelSize < FontLibrary::kMinPixelSize) return nullptr;
    int wrapWidth = text.Wraps() ? std::max(1, box.w) : 0;
    int boxWidth = text.ShrinksToFit() ? box.w : 0;
    Entry& entry = entries_[&text];
    if (entry.texture && entry.text == text.GetText() && entry.pixelSize == pixelSize && entry.bold == text.IsBold() &&
        entry.wrapWidth == wrapWidth && entry.alignment == text.GetAlignment() && entry.boxWidth == boxWidth && !entry.owner.expired())
        return &entry;

    if (entry.texture) SDL_DestroyTexture(entry.texture);
    entry = Entry{};
    entry.owner = std::weak_ptr<Component>(const_cast<Text&>(text).shared_from_this());
    entry.text = text.GetText();
    entry.pixelSize = pixelSize;
    entry.bold = text.IsBold();
    entry.wrapWidth = wrapWidth;
    entry.alignment = text.GetAlignment();
    entry.boxWidth = boxWidth;

    int size = pixelSize;
    if (boxWidth > 0 && !text.Wraps()) {
        // Scale down in proportion, then step down while hinting still overflows.
        Vec2 measured = fonts_.Measure(entry.text, size, entry.bold);
        if (measured.x > static_cast<float>(boxWidth) && measured.x > 0) {
            size = std::max(FontLibrary::kMinPixelSize, static_cast<int>(static_cast<float>(size) * static_cast<float>(boxWidth) / measured.x));
            while (size > FontLibrary::kMinPixelSize && fonts_.Measure(entry.text, size, entry.bold).x > static_cast<float>(boxWidth)) --size;
        }
    }
    TTF_Font* font = fonts_.Get(size, entry.bold);
    if (!font) return nullptr;
    int h = HorizontalPart(entry.alignment);
    TTF_SetFontWrappedAlign(font, h == 0 ? TTF_WRAPPED_ALIGN_LEFT : h == 1 ? TTF_WRAPPED_ALIGN_CENTER : TTF_WRAPPED_ALIGN_RIGHT);
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, entry.text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrapWidth));
    if (!surface) return nullptr;
    entry.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    entry.w = surface->w;
    entry.h = surface->h;
    entry.usedPixelSize = size;
    SDL_FreeSurface(surface);
    if (!entry.texture) return nullptr;
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    return &entry;
}

SDL_Rect TextPainter::Place(const Text& text, const Entry& entry, const SDL_Rect& box) const {
    int hp = HorizontalPart(text.GetAlignment()), vp = VerticalPart(text.GetAlignment());
    int x = hp == 0 ? box.x : hp == 1 ? box.x + (box.w - entry.w) / 2 : box.x + box.w - entry.w;
    int y = vp == 0 ? box.y : vp == 1 ? box.y + (box.h - entry.h) / 2 : box.y + box.h - entry.h;
    return {x, y, entry.w, entry.h};
}

SDL_Rect TextPainter::Bounds(const Text& text, const SDL_Rect& box, int pixelSize) {
    Entry* entry = Prepare(text, box, pixelSize);
    if (!entry) {
        if (text.GetCaretIndex() >= 0) return {box.x, box.y, box.w, box.h};
        return {0, 0, 0, 0};
    }
    SDL_Rect placed = Place(text, *entry, box);
    if (text.GetCaretIndex() >= 0) {
        SDL_Rect caretArea{box.x, box.y, box.w, box.h};
        SDL_UnionRect(&placed, &caretArea, &placed);
    }
    return placed;
}

void TextPainter::Draw(const Text& text, const SDL_Rect& box, int pixelSize) {
    SDL_Color color = ToSdl(text.DrawColor());
    if (color.a == 0) return;
    Entry* entry = Prepare(text, box, pixelSize);
    SDL_Rect placed{box.x, box.y, 0, 0};
    if (entry) {
        placed = Place(text, *entry, box);
        SDL_SetTextureColorMod(entry->texture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(entry->texture, color.a);
        SDL_RenderCopy(renderer_, entry->texture, nullptr, &placed);
    }
    int caret = text.GetCaretIndex();
    if (caret < 0) return;
    // The caret of a one-line input: after the first `caret` bytes.
    int size = entry ? entry->usedPixelSize : pixelSize;
    TTF_Font* font = fonts_.Get(size, text.IsBold());
    if (!font) return;
    std::string before = text.GetText().substr(0, std::min<size_t>(static_cast<size_t>(caret), text.GetText().size()));
    int w = 0, h = 0;
    if (!before.empty()) TTF_SizeUTF8(font, before.c_str(), &w, &h);
    int lineHeight = TTF_FontHeight(font);
    int x = entry ? placed.x + w : (HorizontalPart(text.GetAlignment()) == 0 ? box.x : HorizontalPart(text.GetAlignment()) == 1 ? box.x + box.w / 2 : box.x + box.w);
    int y = entry ? placed.y : box.y + (box.h - lineHeight) / 2;
    SDL_Rect bar{x, y, std::max(1, size / 12), lineHeight};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderFillRect(renderer_, &bar);
}

}  // namespace clavis::detail

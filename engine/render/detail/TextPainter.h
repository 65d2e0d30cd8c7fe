#pragma once
#include <SDL_render.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/ui/TextLayout.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {
class Component;
class FontLibrary;
}

namespace clavis::detail {

// Draws laid-out text blocks: each (owner, slot) keeps its rasterised lines as a
// white texture (tinted by the colour when drawn) until its layout changes.
class TextPainter {
public:
    TextPainter(SDL_Renderer* renderer, FontLibrary& fonts) : renderer_(renderer), fonts_(fonts) {}
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    void Draw(const Component& owner, int slot, const TextLayout& layout, int x, int y, SDL_Color color);

    // Forgets the textures of owners that no longer exist.
    void Prune();
    void Reset();
    size_t CachedCount() const { return entries_.size(); }

private:
    struct Key {
        const Component* owner;
        int slot;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<const void*>()(k.owner) ^ (static_cast<size_t>(k.slot) * 0x9e3779b97f4a7c15ULL); }
    };
    struct Entry {
        std::weak_ptr<const Component> owner;
        std::string text;
        int pixelSize = 0;
        bool bold = false;
        int align = 0;
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };

    SDL_Renderer* renderer_;
    FontLibrary& fonts_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
};

}  // namespace clavis::detail

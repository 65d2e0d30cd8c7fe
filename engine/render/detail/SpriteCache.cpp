/*
 * Loads images on first request and hands the same texture back afterwards, until Reset destroys
 * them all. The returned pointer stays owned by the cache.
 */
#include "engine/render/detail/SpriteCache.h"

#include <SDL_image.h>

#include "engine/core/Log.h"

namespace clavis::detail {

SpriteCache::~SpriteCache() { Reset(); }

void SpriteCache::Reset() {
    for (auto& [path, texture] : textures_)
        if (texture) SDL_DestroyTexture(texture);
    textures_.clear();
}

SDL_Texture* SpriteCache::Get(const std::string& assetPath) {
    auto it = textures_.find(assetPath);
    if (it != textures_.end()) return it->second;
    SDL_Texture* texture = nullptr;
    std::filesystem::path relative(assetPath);
    bool escapes = relative.is_absolute() || relative.has_root_name();
    // Normalising first lets "a/../b.png" through as "b.png", while "a/../../b.png" still starts
    // with ".." and is refused.
    for (const auto& part : relative.lexically_normal())
        if (part == "..") escapes = true;
    if (escapes) {
        Log::Warning("image \"" + assetPath + "\" is not inside the assets folder; drawn without it");
    } else {
        std::string file = (assetsDir_ / relative).string();
        texture = IMG_LoadTexture(renderer_, file.c_str());
        if (!texture)
            Log::Warning("cannot load image " + file + ": " + IMG_GetError() + "; drawn without it");
        else
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    // Null is stored as well, so a refused or unreadable path is neither retried nor logged again
    // before Reset.
    textures_[assetPath] = texture;
    return texture;
}

}  // namespace clavis::detail

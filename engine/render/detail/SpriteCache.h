#pragma once
#include <SDL_render.h>

#include <filesystem>
#include <map>
#include <string>

namespace clavis::detail {

// PNG images under the assets folder, loaded once as textures. A file that cannot
// be read is logged once and then drawn as a plain rect.
class SpriteCache {
public:
    SpriteCache(SDL_Renderer* renderer, std::filesystem::path assetsDir) : renderer_(renderer), assetsDir_(std::move(assetsDir)) {}
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    SDL_Texture* Get(const std::string& assetPath);
    void Reset();

private:
    SDL_Renderer* renderer_;
    std::filesystem::path assetsDir_;
    std::map<std::string, SDL_Texture*> textures_;
};

}  // namespace clavis::detail

#include "engine/ui/FontLibrary.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/ui/FontFiles.h"

namespace clavis {


FontLibrary::FontLibrary(std::string family) {
    if (TTF_Init() != 0) {
        Log::Error(std::string("UI text is off: SDL_ttf did not start: ") + TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    FontFiles files = FindFontFiles(family);
    regularPath_ = files.regular;
    boldPath_ = files.bold;
    if (regularPath_.empty()) Log::Error("UI text is off: " + files.problem);
    if (boldPath_.empty()) boldPath_ = regularPath_;
}

FontLibrary::~FontLibrary() {
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    fonts_.clear();
    if (ttfStarted_) TTF_Quit();
}

TTF_Font* FontLibrary::Get(int pixelSize, bool bold) {
    if (!Available()) return nullptr;
    pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    auto key = std::make_pair(pixelSize, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    if (fonts_.size() >= kMaxOpenFonts) {
        for (auto& [k, font] : fonts_)
            if (font) TTF_CloseFont(font);
        fonts_.clear();
    }
    const std::string& path = bold ? boldPath_ : regularPath_;
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font) Log::Warning("cannot open font " + path + ": " + TTF_GetError());
    fonts_[key] = font;
    return font;
}

Vec2 FontLibrary::Measure(std::string_view utf8, int pixelSize, bool bold) {
    TTF_Font* font = Get(pixelSize, bold);
    if (!font) return {0, 0};
    std::string text(utf8);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return {0, 0};
    return {static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace clavis

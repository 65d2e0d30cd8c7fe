/*
 * Finds a regular and a bold font file through fontconfig at construction, then opens them with
 * SDL_ttf on demand and caches each handle by clamped size and weight. Measure goes through Get,
 * so it fills the same cache. An empty regular path is the one sign that text is off, and the
 * destructor closes the handles before it shuts SDL_ttf down.
 */
#include "engine/ui/FontLibrary.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "engine/core/Log.h"

namespace clavis {

namespace {

std::string FindFontFile(FcConfig* config, const std::string& family, int weight) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch needs both substitutions done first. It gives the nearest font, so the file may
    // belong to another family.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        // The string belongs to the match, so it is copied before the pattern is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

}  // namespace

FontLibrary::FontLibrary(std::string family) {
    if (TTF_Init() != 0) {
        Log::Error(std::string("UI text is off: SDL_ttf did not start: ") + TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        Log::Error("UI text is off: fontconfig could not load its configuration");
        return;
    }
    regularPath_ = FindFontFile(config, family, FC_WEIGHT_REGULAR);
    boldPath_ = FindFontFile(config, family, FC_WEIGHT_BOLD);
    FcConfigDestroy(config);
    if (regularPath_.empty())
        Log::Error("UI text is off: fontconfig found no font for \"" + family + "\" (install fonts-dejavu-core)");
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
    // Clamping comes before the key is built, so sizes 1 and 4 share one entry.
    pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    auto key = std::make_pair(pixelSize, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    // A full cache is emptied whole, which closes handles returned earlier: do not keep one across
    // a later Get or Measure.
    if (fonts_.size() >= kMaxOpenFonts) {
        for (auto& [k, font] : fonts_)
            if (font) TTF_CloseFont(font);
        fonts_.clear();
    }
    const std::string& path = bold ? boldPath_ : regularPath_;
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font) Log::Warning("cannot open font " + path + ": " + TTF_GetError());
    // A failed open is stored as null too, so it is not retried or logged again until the cache is
    // emptied.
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

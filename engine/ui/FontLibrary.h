#pragma once
#include <map>
#include <string>

#include "engine/ui/FontFiles.h"
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Types.h"

typedef struct _TTF_Font TTF_Font;

namespace clavis {

// The UI font: DejaVu Sans (regular and bold) found by a FontFinder, opened
// with SDL_ttf at each pixel size asked for. Each font file is read into memory
// once and every size is opened from there, so the library holds no descriptors
// (nothing for a started program to inherit). Without a font every lookup gives
// null and text is simply not drawn; the reason is logged once. Main thread only.
class FontLibrary {
public:
    explicit FontLibrary(std::string family = "DejaVu Sans", const FontFinder& find = FindFontFiles);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    bool Available() const { return !regularPath_.empty(); }
    const std::string& RegularPath() const { return regularPath_; }
    const std::string& BoldPath() const { return boldPath_; }

    // The font at a pixel size (em height), or null.
    TTF_Font* Get(int pixelSize, bool bold);
    // Size of one line of text in pixels, (0, 0) without a font.
    Vec2 Measure(std::string_view utf8, int pixelSize, bool bold);

    static constexpr int kMinPixelSize = 4;
    static constexpr int kMaxPixelSize = 400;
    static constexpr size_t kMaxOpenFonts = 48;
    static constexpr long kMaxFontFileBytes = 64L << 20;

private:
    bool ttfStarted_ = false;
    // The bytes of a font file, read on first use (empty when it cannot be read).
    const std::vector<char>& FileBytes(bool bold);

    std::string regularPath_;
    std::string boldPath_;
    std::vector<char> regularBytes_, boldBytes_;
    bool regularRead_ = false, boldRead_ = false;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
};

}  // namespace clavis

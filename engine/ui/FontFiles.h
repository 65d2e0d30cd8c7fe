#pragma once
#include <functional>
#include <string>

namespace clavis {

// The files of a font family, regular and bold ("" when not found; the bold may be
// missing), or why none was found. With fontconfig (CLAVIS_WITH_FONTCONFIG) the
// system's font configuration decides; without it the standard font folders are
// searched for "<Family without spaces>.ttf" and "...-Bold.ttf".
struct FontFiles {
    std::string regular;
    std::string bold;
    std::string problem;
};
FontFiles FindFontFiles(const std::string& family);

// Where a platform's fonts are: FindFontFiles on the desktop, the font bundled with
// the page in a browser.
using FontFinder = std::function<FontFiles(const std::string& family)>;

}  // namespace clavis

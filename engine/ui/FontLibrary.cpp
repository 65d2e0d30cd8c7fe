/*
 * Opens SDL_ttf fonts by pixel size and weight and caches them. The constructor finds the two file
 * paths; Get takes a file's bytes from FileBytes, which reads them on first use, and opens each
 * size from that memory; Measure goes through Get. Open fonts read from the byte vectors, so these
 * must not change while a font is open.
 */
#include "engine/ui/FontLibrary.h"

#include <SDL_ttf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/ui/FontFiles.h"

namespace clavis {


FontLibrary::FontLibrary(std::string family, const FontFinder& find) {
    if (TTF_Init() != 0) {
        Log::Error(std::string("UI text is off: SDL_ttf did not start: ") + TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    FontFiles files = find(family);
    regularPath_ = files.regular;
    boldPath_ = files.bold;
    if (regularPath_.empty()) Log::Error("UI text is off: " + files.problem);
    // Without a bold file, bold text is opened from the regular one.
    if (boldPath_.empty()) boldPath_ = regularPath_;
}

FontLibrary::~FontLibrary() {
    // Fonts must be closed before TTF_Quit, and while the byte vectors, destroyed after this body,
    // still exist.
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
    // A full cache is emptied at once, so a later Get can close a font returned earlier: callers
    // must not keep the pointer.
    if (fonts_.size() >= kMaxOpenFonts) {
        for (auto& [k, font] : fonts_)
            if (font) TTF_CloseFont(font);
        fonts_.clear();
    }
    const std::string& path = bold ? boldPath_ : regularPath_;
    const std::vector<char>& bytes = FileBytes(bold);
    TTF_Font* font = nullptr;
    if (!bytes.empty()) {
        // The memory outlives the font: the library keeps the bytes until it goes.
        font = TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, pixelSize);
        if (!font) Log::Warning("cannot open font " + path + ": " + TTF_GetError());
    }
    // A null is stored too, so a font that failed to open is not tried and logged again at each
    // lookup.
    fonts_[key] = font;
    return font;
}

const std::vector<char>& FontLibrary::FileBytes(bool bold) {
    bool& read = bold ? boldRead_ : regularRead_;
    std::vector<char>& bytes = bold ? boldBytes_ : regularBytes_;
    if (read) return bytes;
    // Set before the attempt, so a failed read is not repeated and the vector is never refilled
    // under open fonts.
    read = true;
    const std::string& path = bold ? boldPath_ : regularPath_;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > kMaxFontFileBytes) {
        Log::Warning("cannot read font " + path + (fd < 0 ? std::string(": ") + std::strerror(errno) : std::string(": not a font file")));
        if (fd >= 0) ::close(fd);
        return bytes;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A read can be interrupted or return less than asked, so the loop goes on until the size
        // from fstat is reached.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size()) {
        Log::Warning("cannot read font " + path + ": it ended early");
        bytes.clear();
    }
    return bytes;
}

Vec2 FontLibrary::Measure(std::string_view utf8, int pixelSize, bool bold) {
    TTF_Font* font = Get(pixelSize, bold);
    if (!font) return {0, 0};
    // The copy supplies the terminating zero that TTF_SizeUTF8 needs and a string_view does not
    // promise.
    std::string text(utf8);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return {0, 0};
    return {static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace clavis

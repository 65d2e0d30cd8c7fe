/*
 * Loads an image through SDL_image and gives access to single pixels; check Ok before calling At.
 */
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <memory>
#include <string>

#include "engine/core/Types.h"

namespace clavis::test {

// A PNG read back for pixel probes.
class Png {
public:
    explicit Png(const std::string& file) : surface_(IMG_Load(file.c_str()), SDL_FreeSurface) {
        // One fixed format puts red, green, blue and alpha in four successive bytes, whatever the
        // file holds.
        if (surface_) surface_.reset(SDL_ConvertSurfaceFormat(surface_.get(), SDL_PIXELFORMAT_RGBA32, 0));
    }
    bool Ok() const { return surface_ != nullptr; }
    int Width() const { return surface_ ? surface_->w : 0; }
    int Height() const { return surface_ ? surface_->h : 0; }
    // 0..255 per channel.
    SDL_Color At(int x, int y) const {
        // Rows are pitch bytes apart, which can exceed four times the width. The coordinates must
        // lie inside the image.
        const auto* pixel = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }
    static int Brightness(SDL_Color c) { return (c.r + c.g + c.b) / 3; }

private:
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface_;
};

}  // namespace clavis::test

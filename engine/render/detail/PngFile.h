#pragma once
#include <SDL.h>

#include <string>

#include "engine/core/Result.h"

namespace clavis::detail {

// Writes a surface as a PNG file and reports every failure, the last write and the
// close included (SDL_image's own file writer ignores those: a full disk would
// pass for a written screenshot).
Status SavePngFile(SDL_Surface* surface, const std::string& path);

}  // namespace clavis::detail

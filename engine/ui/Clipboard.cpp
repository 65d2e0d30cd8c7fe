#include "engine/ui/Clipboard.h"

#include <SDL.h>

#include "engine/core/Log.h"

namespace clavis {

void Clipboard::SetText(std::string text) {
    text_ = std::move(text);
    // The desktop's clipboard belongs to a window system: only with SDL's video up.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text_.c_str()) != 0)
        Log::Warning(std::string("cannot put the text on the clipboard: ") + SDL_GetError());
}

}  // namespace clavis

#pragma once
#include <SDL_keyboard.h>

#include <string>
#include <string_view>

namespace clavis {

// Key names used in scene files and scripts, from SDL scancodes (the key's place
// on the keyboard, so the piano rows do not move with the keyboard layout).
// Letters and digits are "A".."Z", "0".."9"; others are SDL's scancode names
// without spaces: "Semicolon", "Comma", "Period", "Slash", "LeftBracket", ...
std::string KeyNameFromScancode(SDL_Scancode scancode);
SDL_Scancode ScancodeFromKeyName(std::string_view name);

}  // namespace clavis

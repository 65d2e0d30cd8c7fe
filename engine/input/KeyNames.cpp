/*
 * Translates SDL scancodes to key names and back; the reverse direction searches through the
 * forward one, so the two cannot disagree.
 */
#include "engine/input/KeyNames.h"

#include <SDL.h>

#include <cctype>

namespace clavis {

std::string KeyNameFromScancode(SDL_Scancode scancode) {
    std::string name = SDL_GetScancodeName(scancode);
    std::string compact;
    bool upperNext = true;
    for (char c : name) {
        if (c == ' ') { upperNext = true; continue; }
        // Raises only the first letter of each word; the unsigned char cast keeps toupper defined
        // for bytes above 127.
        compact += upperNext ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upperNext = false;
    }
    // SDL names ";" "," "." "/" "[" "]" "'" "-" "=" by their glyphs; give them words.
    static const struct { const char* glyph; const char* word; } glyphs[] = {
        {";", "Semicolon"}, {",", "Comma"}, {".", "Period"}, {"/", "Slash"}, {"[", "LeftBracket"},
        {"]", "RightBracket"}, {"'", "Apostrophe"}, {"-", "Minus"}, {"=", "Equals"}, {"\\", "Backslash"}, {"`", "Grave"}};
    // Compares the whole name, so "Keypad -" stays "Keypad-" and is not turned into "Minus".
    for (const auto& g : glyphs)
        if (compact == g.glyph) return g.word;
    return compact;
}

SDL_Scancode ScancodeFromKeyName(std::string_view name) {
    for (int code = SDL_SCANCODE_UNKNOWN + 1; code < SDL_NUM_SCANCODES; ++code) {
        auto scancode = static_cast<SDL_Scancode>(code);
        // Skips scancodes without a name; if several share one, the lowest is returned.
        if (SDL_GetScancodeName(scancode)[0] != '\0' && KeyNameFromScancode(scancode) == name) return scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

}  // namespace clavis

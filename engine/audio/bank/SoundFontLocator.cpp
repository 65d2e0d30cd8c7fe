/*
 * Turns a short font key into the path of a usable file. Find looks the key up in a fixed table,
 * tries the caller's explicit path if there is one, and otherwise walks the table's candidate
 * paths until one passes CheckFile. Failures come back as a Result error, which for a known key
 * names the Debian package from the same table row. The key listings read that table too, so
 * lookup, messages and listings stay in step.
 */
#include "engine/audio/bank/SoundFontLocator.h"

#include "engine/audio/bank/SoundFontCheck.h"

#include <array>

namespace clavis::audio {

namespace {

struct FontKey {
    std::string_view key;
    std::string_view package;
    std::array<std::string_view, 4> paths;  // searched in order; empty entries end the list
};

constexpr std::array<FontKey, 2> kFonts{{
    {"fluid", "fluid-soundfont-gm",
     {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2",
      "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/soundfonts/default.sf2"}},
    {"timgm6mb", "timgm6mb-soundfont",
     {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/TimGM6mb.sf2", "", ""}},
}};

// Returns a pointer into the static table, so it stays valid after the call; null means an unknown
// key.
const FontKey* FindKey(std::string_view key) {
    for (const FontKey& font : kFonts)
        if (font.key == key) return &font;
    return nullptr;
}

}  // namespace

SoundFontLocator::SoundFontLocator(std::map<std::string, std::string> explicitPaths)
    : explicitPaths_(std::move(explicitPaths)) {}

Result<std::string> SoundFontLocator::Find(std::string_view key) const {
    const FontKey* font = FindKey(key);
    if (!font) return Result<std::string>::Error("unknown SoundFont key \"" + std::string(key) + "\"");
    std::string package(font->package);

    // This comes after the table lookup, so an explicit path under a key missing from the table is
    // never used.
    auto given = explicitPaths_.find(std::string(key));
    if (given != explicitPaths_.end()) {
        std::string problem = CheckFile(given->second);
        if (problem.empty()) return given->second;
        // An explicit path that fails ends the search here, and its own problem goes into the
        // message.
        return Result<std::string>::Error("SoundFont \"" + std::string(key) + "\" at " + given->second + ": " + problem +
                                          " (the standard one comes with the Debian package " + package + ")");
    }

    std::string looked;
    for (std::string_view candidate : font->paths) {
        // The timgm6mb row fills two of its four slots, so its search stops at the third.
        if (candidate.empty()) break;
        std::string path(candidate);
        if (CheckFile(path).empty()) return path;
        looked += (looked.empty() ? "" : ", ") + path;
    }
    return Result<std::string>::Error("SoundFont \"" + std::string(key) + "\" not found (looked at " + looked +
                                      "): install the Debian package " + package);
}

bool SoundFontLocator::IsKnownKey(std::string_view key) { return FindKey(key) != nullptr; }

std::vector<std::string> SoundFontLocator::KnownKeys() {
    std::vector<std::string> keys;
    for (const FontKey& font : kFonts) keys.emplace_back(font.key);
    return keys;
}

std::string SoundFontLocator::KnownKeysText() {
    std::string text;
    for (const FontKey& font : kFonts) text += (text.empty() ? "\"" : ", \"") + std::string(font.key) + "\"";
    return text;
}

std::string SoundFontLocator::CheckFile(const std::string& path) {
    // Reads only the RIFF header; a file damaged further in is caught by
    // SoundFontCheck::Verify when the bank resolves its fonts.
    return SoundFontCheck::CheckFileKind(path);
}

}  // namespace clavis::audio

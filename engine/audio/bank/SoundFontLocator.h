#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace clavis::audio {

// Finds the SoundFont files behind the bank file's font keys:
//   "fluid"    FluidR3 GM, Debian package fluid-soundfont-gm (the default font)
//   "timgm6mb" TimGM6mb,   Debian package timgm6mb-soundfont (the small one)
// A key given an explicit path uses that path only; otherwise the standard
// Debian locations are searched. Checking a candidate reads only its header.
class SoundFontLocator {
public:
    explicit SoundFontLocator(std::map<std::string, std::string> explicitPaths = {});

    // The path of a readable file that starts like a SoundFont, or an error that
    // says what was looked at and which Debian package to install.
    Result<std::string> Find(std::string_view key) const;

    static bool IsKnownKey(std::string_view key);
    static std::vector<std::string> KnownKeys();
    static std::string KnownKeysText();  // "\"fluid\", \"timgm6mb\""

    // Empty if the file can be read and has a SoundFont header, else why not.
    static std::string CheckFile(const std::string& path);

private:
    std::map<std::string, std::string> explicitPaths_;
};

}  // namespace clavis::audio

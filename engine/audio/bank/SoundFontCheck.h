#pragma once
#include <string>
#include <utility>
#include <vector>

namespace clavis::audio {

// Checks that a SoundFont really serves the instruments that need it, before any
// of them is rendered: a file that passes the header check can still be damaged
// further in or lack a preset.
//
// FluidSynth reports a damaged font through its log with many lines of detail;
// those are kept off the terminal. While a check runs they are collected for its
// message; at other times errors become one warning line each and the rest is
// dropped.
class SoundFontCheck {
public:
    struct Preset {
        int bank = 0;
        int program = 0;
    };

    // Empty if `path` can be opened without blocking (it must be a regular file) and
    // has a SoundFont header, else why not.
    static std::string CheckFileKind(const std::string& path);

    // Empty if the font loads and holds every preset (a preset missing in its bank
    // is also accepted in bank 0, as rendering does), else why not, in one line.
    static std::string Verify(const std::string& path, const std::vector<Preset>& presets);

    // Routes FluidSynth's log as described above; idempotent, any thread.
    static void QuietLibraryLog();
};

}  // namespace clavis::audio

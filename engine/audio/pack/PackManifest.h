#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace clavis::audio {

// A sample pack: a folder of notes rendered beforehand, one sound file per
// instrument and key, described by PACKDIR/manifest.json:
//   { "format": "clavis-sample-pack", "version": 1, "sampleRate": 48000, "encoding": "wav",
//     "instruments": [ { "name": "Piano1", "label": "Piano", "notes": [
//         { "note": 36, "file": "Piano1/36.wav", "frames": 96000, "channels": 1,
//           "loopStart": 0, "loopEnd": 0 }, ... ] }, ... ] }
// Files are 16-bit WAV or FLAC (the desktop) or Ogg Opus (the browser); frames and
// channels are the note's as rendered, and [loopStart, loopEnd) its sustain loop in
// frames (loopEnd 0: none). Paths are relative to the folder and stay inside it.
struct PackNote {
    int note = 0;
    std::string file;
    size_t frames = 0;
    int channels = 0;
    size_t loopStart = 0;
    size_t loopEnd = 0;
};

struct PackInstrument {
    std::string name;
    std::string label;
    std::vector<PackNote> notes;
    std::string problem;  // a malformed entry: the instrument cannot play, for this reason
};

struct PackManifest {
    static constexpr const char* kFormat = "clavis-sample-pack";
    static constexpr int kVersion = 1;
    static constexpr const char* kFileName = "manifest.json";

    int version = kVersion;
    int sampleRate = 48000;
    std::string encoding = "wav";  // wav, flac, opus
    std::vector<PackInstrument> instruments;

    // A manifest that cannot be read at all, or is of another version, is an error;
    // a bad instrument entry only marks that instrument (PackInstrument::problem).
    static Result<PackManifest> Load(const std::filesystem::path& folder);
    Status Save(const std::filesystem::path& folder) const;
};

}  // namespace clavis::audio

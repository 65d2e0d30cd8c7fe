#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/ClipData.h"
#include "engine/core/Result.h"

namespace clavis::audio {

// How a sample pack's note files become PCM. The desktop reads them from the pack's
// folder at once; a browser page fetches and decodes them and answers later.
// Main thread only.
class PackReader {
public:
    struct File {
        std::string path;      // relative to the pack, as the manifest names it
        std::string clipName;  // what the PCM is called ("<instrument>/<note>")
    };
    using Note = Result<std::shared_ptr<ClipData>>;
    using Done = std::function<void(std::vector<Note> notes)>;

    virtual ~PackReader() = default;
    // Reads every file and calls `done` once, on the main thread, with one result per
    // file in order, ending at the first error (which names the file by its path),
    // since an instrument plays whole or not at all. It may be called before
    // Read returns. The PCM comes at the file's rate, or at `sampleRate` when the
    // reader resamples as it decodes. A reader destroyed first never calls `done`.
    virtual void Read(std::vector<File> files, int sampleRate, Done done) = 0;
    // As Read, where a reader can give each file's start well before the whole file
    // (a page decodes a file's first part alone): `heads` is called first, once, with
    // at least `headSeconds` of each file's start (or an error, as Read's), each note
    // marked a head (ClipData::headFrames: the frames that equal the whole file's);
    // `done` follows with the whole files. A reader that cannot answers `done` alone.
    virtual void ReadWithHeads(std::vector<File> files, int sampleRate, double headSeconds, Done heads, Done done) {
        (void)headSeconds;
        (void)heads;
        Read(std::move(files), sampleRate, std::move(done));
    }
};

// The pack's files in a folder, read at once with libsndfile.
class FolderPackReader final : public PackReader {
public:
    explicit FolderPackReader(std::filesystem::path folder) : folder_(std::move(folder)) {}
    void Read(std::vector<File> files, int sampleRate, Done done) override;

private:
    std::filesystem::path folder_;
};

}  // namespace clavis::audio

#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Result.h"

namespace clavis::audio {

// Where a recording's bytes go: a file the recorder created itself, written
// through the descriptor it was created with (never again by its name), or a
// test's stand-in (a disk that fills up, a take too long to keep).
//
// A write that fails leaves nothing of itself behind: what the file held before
// stays whole, so a file that was valid stays valid when the disk is full.
//
// Thread rule: one thread at a time (the recording's writer thread).
class RecordingFile {
public:
    virtual ~RecordingFile() = default;

    // Writes all `size` bytes at `offset` (the file grows as needed).
    virtual Status WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    // Up to `size` bytes from `offset`; fewer at the end of the file.
    virtual size_t ReadAt(uint64_t offset, void* data, size_t size) = 0;
    virtual Status Truncate(uint64_t length) = 0;
    virtual uint64_t Length() const = 0;
    // The file's name, for messages.
    virtual const std::string& Name() const = 0;

    // Creates `path` for writing, failing if anything is there already: a file, a
    // folder, or a symbolic link (even one that points nowhere).
    static Result<std::unique_ptr<RecordingFile>> CreateNew(const std::string& path);
};

}  // namespace clavis::audio

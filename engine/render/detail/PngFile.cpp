/*
 * Encodes a surface as PNG into memory first, then copies the finished bytes to disk with plain
 * POSIX calls. SDL_image writes through a hand-built SDL_RWops whose callbacks append to a vector
 * local to SavePngFile, so the vector must outlive the save call. The target is opened after
 * encoding has succeeded, so a failed encode leaves an existing file untouched.
 */
#include "engine/render/detail/PngFile.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace clavis::detail {

namespace {

// An SDL_RWops that appends to a byte vector (hidden1.data1).
std::vector<unsigned char>& Bytes(SDL_RWops* rw) { return *static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1); }

size_t WriteToMemory(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto& bytes = Bytes(rw);
    const auto* from = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), from, from + size * count);
    return count;
}
Sint64 SizeOfMemory(SDL_RWops* rw) { return static_cast<Sint64>(Bytes(rw).size()); }
Sint64 SeekInMemory(SDL_RWops* rw, Sint64, int) { return static_cast<Sint64>(Bytes(rw).size()); }  // tell only
size_t NoRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
// Frees the SDL_RWops itself; the byte vector belongs to SavePngFile and is read after this runs.
int CloseMemory(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

Status SavePngFile(SDL_Surface* surface, const std::string& path) {
    std::vector<unsigned char> bytes;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return Status::Error(std::string("cannot write screenshot ") + path + ": " + SDL_GetError());
    rw->hidden.unknown.data1 = &bytes;
    rw->write = WriteToMemory;
    rw->size = SizeOfMemory;
    rw->seek = SeekInMemory;
    rw->read = NoRead;
    rw->close = CloseMemory;
    // The 1 hands rw over to SDL_image, which closes it through CloseMemory, so rw must not be
    // used or freed afterwards.
    if (IMG_SavePNG_RW(surface, rw, 1) != 0 || bytes.empty())
        return Status::Error("cannot encode screenshot " + path + ": " + IMG_GetError());

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return Status::Error("cannot write screenshot " + path + ": " + std::strerror(errno));
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so it is reported as a full disk instead of
        // looping forever.
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return Status::Error("cannot write screenshot " + path + ": " + std::strerror(error));
    return {};
}

}  // namespace clavis::detail

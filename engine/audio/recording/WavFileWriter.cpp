#include "engine/audio/recording/WavFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace clavis::audio {

// libsndfile's view of the RecordingFile: a position over it, and the first
// failure it met (libsndfile itself only learns that fewer bytes were written).
struct WavFileWriter::Io {
    RecordingFile* file = nullptr;
    uint64_t position = 0;
    Status failure;

    static sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<Io*>(user)->file->Length()); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        Io& io = *static_cast<Io*>(user);
        const int64_t base = whence == SEEK_CUR ? int64_t(io.position) : whence == SEEK_END ? int64_t(io.file->Length()) : 0;
        io.position = static_cast<uint64_t>(std::max<int64_t>(0, base + offset));
        return static_cast<sf_count_t>(io.position);
    }
    static sf_count_t Read(void* data, sf_count_t count, void* user) {
        Io& io = *static_cast<Io*>(user);
        const size_t got = io.file->ReadAt(io.position, data, static_cast<size_t>(std::max<sf_count_t>(0, count)));
        io.position += got;
        return static_cast<sf_count_t>(got);
    }
    static sf_count_t Write(const void* data, sf_count_t count, void* user) {
        Io& io = *static_cast<Io*>(user);
        // Tried even after a failure: the header's updates write over bytes that are
        // there already, and so still land on a full disk.
        if (Status written = io.file->WriteAt(io.position, data, static_cast<size_t>(std::max<sf_count_t>(0, count))); !written) {
            if (io.failure) io.failure = written;
            return 0;
        }
        io.position += static_cast<uint64_t>(count);
        return count;
    }
    static sf_count_t Tell(void* user) { return static_cast<sf_count_t>(static_cast<Io*>(user)->position); }
};

WavFileWriter::WavFileWriter() = default;
WavFileWriter::~WavFileWriter() {
    (void)Finish();  // a writer dropped without Finish has no one to tell; Finish is idempotent
}

const std::string& WavFileWriter::Name() const {
    static const std::string none;
    return file_ ? file_->Name() : none;
}

Status WavFileWriter::Open(std::unique_ptr<RecordingFile> file, int sampleRate, double headerEverySeconds) {
    if (sndfile_) return Status::Error(Name() + ": open already");
    if (!file) return Status::Error("no file to record into");
    if (sampleRate <= 0) return Status::Error(file->Name() + ": bad sample rate");
    file_ = std::move(file);
    io_ = std::make_unique<Io>();
    io_->file = file_.get();
    static SF_VIRTUAL_IO callbacks = {&Io::Length, &Io::Seek, &Io::Read, &Io::Write, &Io::Tell};
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    SNDFILE* sndfile = sf_open_virtual(&callbacks, SFM_WRITE, &info, io_.get());
    if (!sndfile) {
        const std::string why = !io_->failure ? io_->failure.Message() : file_->Name() + ": cannot write the recording (" + sf_strerror(nullptr) + ")";
        return Status::Error(why);
    }
    // RF64 only once the take outgrows WAV: until then the header says RIFF/WAVE,
    // with room kept for the 64-bit sizes.
    sf_command(sndfile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sndfile_ = sndfile;
    headerEveryFrames_ = std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(headerEverySeconds * sampleRate)));
    framesWritten_ = framesAtHeader_ = 0;
    failure_ = {};
    UpdateHeader();  // a file with no frames yet is a valid one too
    return !io_->failure ? io_->failure : Status{};
}

void WavFileWriter::UpdateHeader() {
    sf_command(static_cast<SNDFILE*>(sndfile_), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    framesAtHeader_ = framesWritten_;
}

Status WavFileWriter::Write(const float* interleaved, int frames) {
    if (!sndfile_) return Status::Error("no recording is open");
    if (!failure_) return failure_;
    if (frames <= 0) return {};
    const sf_count_t written = sf_writef_float(static_cast<SNDFILE*>(sndfile_), interleaved, frames);
    framesWritten_ += static_cast<uint64_t>(std::max<sf_count_t>(0, written));
    if (written != frames) {
        failure_ = !io_->failure ? io_->failure
                                 : Status::Error(Name() + ": writing the recording failed (" + sf_strerror(static_cast<SNDFILE*>(sndfile_)) + ")");
        UpdateHeader();  // the sizes of what did land
        return failure_;
    }
    if (framesWritten_ - framesAtHeader_ >= headerEveryFrames_) UpdateHeader();
    return {};
}

Status WavFileWriter::Finish() {
    if (!sndfile_) return failure_;
    sf_close(static_cast<SNDFILE*>(sndfile_));
    sndfile_ = nullptr;
    if (failure_ && !io_->failure) failure_ = io_->failure;
    return failure_;
}

}  // namespace clavis::audio

/*
 * Streams interleaved float frames into a WAV file through a single libsndfile handle. Open()
 * first closes a recording still running, Write() appends frames and counts them, and Close() ends
 * the file, which the destructor does too.
 */
#include "engine/audio/backends/null/WavRecorder.h"

#include <sndfile.h>

namespace clavis::audio {

WavRecorder::~WavRecorder() { Close(); }

Status WavRecorder::Open(const std::string& path, int sampleRate, int channels, Format format) {
    Close();
    if (sampleRate <= 0 || channels <= 0) return Status::Error(path + ": bad WAV format requested");
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (format == Format::Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return Status::Error(path + ": cannot write the recording (" + sf_strerror(nullptr) + ")");
    // Without clipping, libsndfile lets floats beyond full scale wrap around when it converts them
    // to integers, so a slight overshoot would become a loud click.
    if (format == Format::Pcm16) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    file_ = file;
    path_ = path;
    channels_ = channels;
    framesWritten_ = 0;
    return {};
}

Status WavRecorder::Write(const float* interleaved, int frames) {
    if (!file_) return Status::Error("no recording is open");
    if (frames <= 0) return {};
    const sf_count_t written = sf_writef_float(static_cast<SNDFILE*>(file_), interleaved, frames);
    // Counted before the check, so a short write still adds the frames that libsndfile accepted.
    framesWritten_ += written;
    if (written != frames) {
        return Status::Error(path_ + ": writing the recording failed (" +
                             sf_strerror(static_cast<SNDFILE*>(file_)) + ")");
    }
    return {};
}

void WavRecorder::Close() {
    if (!file_) return;
    sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
}

}  // namespace clavis::audio

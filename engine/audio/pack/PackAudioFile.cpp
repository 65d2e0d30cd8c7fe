/*
 * Writes and reads one note of a pack as a sound file through libsndfile. On writing, the encoding
 * name picks the container and codec; on reading, libsndfile recognises the format from the file
 * itself, so no encoding is passed. Both ways the samples are interleaved shorts counted in
 * frames, and the file handle is closed on each path once it is open.
 */
#include "engine/audio/pack/PackAudioFile.h"

#include <sndfile.h>

#include <vector>

namespace clavis::audio {

bool IsPackEncoding(const std::string& encoding) { return encoding == "wav" || encoding == "flac" || encoding == "opus"; }

std::string PackFileExtension(const std::string& encoding) { return "." + encoding; }

Status WritePackAudioFile(const std::filesystem::path& path, const ClipData& note, const std::string& encoding) {
    SF_INFO info{};
    info.channels = note.channels;
    info.samplerate = note.sampleRate;
    if (encoding == "wav") info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    else if (encoding == "flac") info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    else if (encoding == "opus") info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    else return Status::Error("no pack encoding \"" + encoding + "\" (wav, flac or opus)");
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, sf_strerror(nullptr) describes the open that just failed.
    if (!file) return Status::Error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    if (encoding == "opus") {
        // 32 kbit/s a channel (64 stereo): a whole pack of instruments stays small
        // enough for a page to load, and a single note sounds clean. libsndfile maps
        // its compression level onto 6..256 kbit/s a channel.
        constexpr double kBitsPerChannel = 32000.0;
        // Level 0 is the highest bitrate and 1 the lowest: 1 - 26000 / 250000 = 0.896. It has to
        // be set before the first samples are written.
        double level = 1.0 - (kBitsPerChannel - 6000.0) / 250000.0;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    const auto frames = static_cast<sf_count_t>(note.Frames());
    const sf_count_t written = sf_writef_short(file, note.samples.data(), frames);
    // Closing flushes what the encoder still holds, so an error here counts as a failed write even
    // when the frame count matched.
    const int error = sf_close(file);
    if (written != frames || error != 0) return Status::Error("cannot write " + path.string() + " (disk full?)");
    return {};
}

Result<std::shared_ptr<ClipData>> ReadPackAudioFile(const std::filesystem::path& path, std::string clipName,
                                                    const std::string& shownName) {
    using R = Result<std::shared_ptr<ClipData>>;
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so a folder or
    // an unreachable path also ends up as missing.
    if (!std::filesystem::is_regular_file(path, error)) return R::Error("its file " + shownName + " is missing");
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return R::Error("its file " + shownName + " cannot be read (" + sf_strerror(nullptr) + ")");
    // At most ten minutes of a note: anything longer is a damaged header.
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0 || info.frames <= 0 ||
        info.frames > static_cast<sf_count_t>(info.samplerate) * 600) {
        sf_close(file);
        return R::Error("its file " + shownName + " holds no usable sound");
    }
    auto data = std::make_shared<ClipData>();
    data->name = std::move(clipName);
    data->sampleRate = info.samplerate;
    data->channels = info.channels;
    data->samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_short(file, data->samples.data(), info.frames);
    // Asked before sf_close, which ends the handle's life.
    const bool failed = sf_error(file) != SF_ERR_NO_ERROR;
    sf_close(file);
    if (failed || read <= 0) return R::Error("its file " + shownName + " is damaged");
    // Keeps only the frames that were decoded: if a stereo header promises 1000 frames and 900
    // arrive, 1800 samples remain.
    data->samples.resize(static_cast<size_t>(read) * static_cast<size_t>(info.channels));
    return data;
}

}  // namespace clavis::audio

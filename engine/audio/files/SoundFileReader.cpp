/*
 * Decodes a whole sound file to floats, keeps at most two channels, brings them to the wanted rate
 * with Resample and stores the result as 16-bit samples in a new ClipData. The header is checked
 * before its frame count decides any allocation, and the libsndfile handle is closed on every path
 * before the conversion begins.
 */
#include "engine/audio/files/SoundFileReader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/files/Resampler.h"

namespace clavis::audio {

namespace {
// Full scale maps to 32767 on both sides, so -1.0 becomes -32767; clamping first keeps louder
// peaks from wrapping around.
int16_t ToInt16(float v) { return static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }
}  // namespace

Result<std::shared_ptr<ClipData>> ReadSoundFile(const std::string& path, int sampleRate, std::string clipName) {
    using R = Result<std::shared_ptr<ClipData>>;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // With no handle to ask, a null argument fetches the reason the open failed.
    if (!file) return R::Error("sound file " + path + " cannot be read: " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
        sf_close(file);
        return R::Error("sound file " + path + " holds no sound");
    }
    // At most an hour: anything longer is a damaged header, not a sample.
    if (info.frames > static_cast<sf_count_t>(info.samplerate) * 3600) {
        sf_close(file);
        return R::Error("sound file " + path + " is damaged (it claims " + std::to_string(info.frames) + " frames)");
    }
    std::vector<float> raw(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, raw.data(), info.frames);
    // The error and its text must be taken while the handle is still open.
    const int error = sf_error(file);
    const std::string message = sf_strerror(file);
    sf_close(file);
    if (error != SF_ERR_NO_ERROR || read <= 0) return R::Error("sound file " + path + " is damaged: " + message);
    // Fewer frames than the header promised may arrive without an error; the clip then keeps just
    // those.
    raw.resize(static_cast<size_t>(read) * static_cast<size_t>(info.channels));

    const int keep = std::min(info.channels, 2);
    std::vector<float> pcm(static_cast<size_t>(read) * static_cast<size_t>(keep));
    for (sf_count_t f = 0; f < read; ++f)
        for (int c = 0; c < keep; ++c) pcm[static_cast<size_t>(f) * keep + c] = raw[static_cast<size_t>(f) * info.channels + c];
    pcm = Resample(pcm, keep, info.samplerate, sampleRate);

    auto data = std::make_shared<ClipData>();
    data->name = std::move(clipName);
    data->sampleRate = sampleRate;
    data->channels = keep;
    data->samples.resize(pcm.size());
    std::transform(pcm.begin(), pcm.end(), data->samples.begin(), ToInt16);
    if (data->Frames() == 0) return R::Error("sound file " + path + " is too short to play");
    return data;
}

}  // namespace clavis::audio

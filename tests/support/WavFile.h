#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace clavis::test {

// The left channel of a WAV file (empty when it cannot be read); its rate in `rate`.
inline std::vector<float> ReadWavLeft(const std::string& file, int* rate = nullptr) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound) return {};
    std::vector<float> frames(size_t(info.frames) * info.channels), left(size_t(info.frames));
    sf_readf_float(sound, frames.data(), info.frames);
    sf_close(sound);
    for (sf_count_t i = 0; i < info.frames; ++i) left[size_t(i)] = frames[size_t(i) * info.channels];
    if (rate) *rate = info.samplerate;
    return left;
}

}  // namespace clavis::test

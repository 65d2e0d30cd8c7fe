#pragma once
#include <string>

#include "engine/core/Result.h"

namespace clavis::audio {

// Writes interleaved float frames to a WAV file (libsndfile), as 32-bit float or
// as 16-bit PCM (clipped). Main thread or a worker; never the audio thread.
class WavRecorder {
public:
    enum class Format { Float32, Pcm16 };

    WavRecorder() = default;
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    Status Open(const std::string& path, int sampleRate, int channels = 2, Format format = Format::Float32);
    Status Write(const float* interleaved, int frames);
    void Close();  // finishes the file; safe to call twice

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    long long FramesWritten() const { return framesWritten_; }

private:
    void* file_ = nullptr;  // SNDFILE*
    std::string path_;
    int channels_ = 2;
    long long framesWritten_ = 0;
};

}  // namespace clavis::audio

#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/recording/FrameSink.h"
#include "engine/audio/recording/RecordingFile.h"

namespace clavis::audio {

// Writes a take's stereo float frames into a RecordingFile (libsndfile).
//
// The file reads back as a whole at any moment, also when the program is killed:
// the header's sizes are brought up to date every `headerEverySeconds` of audio
// (and at once after a failed write), so at most that much, plus what the kernel
// had not been given yet, is missing from a file the program never finished.
//
// A take that outgrows the 4 GiB a WAV's size fields can count (3 h 6 min of
// 48 kHz stereo float) goes on as RF64; a shorter one stays a plain WAV.
//
// Thread rule: one thread at a time (the recording's writer thread).
class WavFileWriter final : public FrameSink {
public:
    static constexpr double kHeaderEverySeconds = 0.5;

    WavFileWriter();
    ~WavFileWriter() override;

    Status Open(std::unique_ptr<RecordingFile> file, int sampleRate, double headerEverySeconds = kHeaderEverySeconds);
    Status Write(const float* interleavedStereo, int frames) override;
    Status Finish() override;

    uint64_t FramesWritten() const { return framesWritten_; }
    const std::string& Name() const;

private:
    struct Io;
    void UpdateHeader();

    std::unique_ptr<RecordingFile> file_;
    std::unique_ptr<Io> io_;
    void* sndfile_ = nullptr;  // SNDFILE*
    uint64_t framesWritten_ = 0;
    uint64_t framesAtHeader_ = 0;
    uint64_t headerEveryFrames_ = 0;
    Status failure_;  // the first failed write; later writes are refused with it
};

}  // namespace clavis::audio

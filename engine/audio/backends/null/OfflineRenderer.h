#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/backends/null/WavRecorder.h"

namespace clavis::audio {

// The null device: renders on the caller's (main) thread, as much audio as the
// caller's virtual clock moved on, so headless runs and tests hear exactly what a
// real device would, frame for frame. Optionally appends everything it renders
// to a WAV recording.
class OfflineRenderer final : public AudioDevice {
public:
    ~OfflineRenderer() override;

    Status Open(AudioEngine& engine, const AudioDeviceOptions& options = {}) override;
    void Close() override;
    int SampleRate() const override { return sampleRate_; }
    int BlockFrames() const override { return blockFrames_; }
    std::string_view Name() const override { return "null"; }

    // Renders `frames` stereo frames, interleaved; the view lasts until the next call.
    std::span<const float> Render(int frames);
    // Renders the frames that `seconds` of virtual time hold, carrying the part of a
    // frame left over to the next call, so that many short steps add up exactly.
    std::span<const float> Advance(double seconds);
    int64_t FramesRendered() const { return framesRendered_; }

    // Recording of everything rendered from now on.
    Status StartRecording(const std::string& path, WavRecorder::Format format = WavRecorder::Format::Float32);
    Status StopRecording();
    bool IsRecording() const { return recorder_.IsOpen(); }

private:
    AudioEngine* engine_ = nullptr;
    int sampleRate_ = 0;
    int blockFrames_ = 0;
    double carry_ = 0.0;  // frames owed to the clock, below one
    int64_t framesRendered_ = 0;
    std::vector<float> buffer_;
    WavRecorder recorder_;
};

}  // namespace clavis::audio

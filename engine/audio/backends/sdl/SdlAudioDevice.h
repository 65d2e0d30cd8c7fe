#pragma once
#include <cstdint>

#include "engine/audio/AudioDevice.h"

namespace clavis::audio {

// Plays through SDL2's audio output: 32-bit float stereo, the sample rate the
// device prefers (48 kHz asked for), a small buffer (options.blockFrames).
// SDL converts to the hardware format when it differs.
class SdlAudioDevice final : public AudioDevice {
public:
    ~SdlAudioDevice() override;

    Status Open(AudioEngine& engine, const AudioDeviceOptions& options) override;
    void Close() override;
    int SampleRate() const override { return sampleRate_; }
    int BlockFrames() const override { return blockFrames_; }
    std::string_view Name() const override { return "sdl"; }

private:
    static void Callback(void* user, uint8_t* stream, int bytes);

    AudioEngine* engine_ = nullptr;
    uint32_t device_ = 0;
    bool ownsSubsystem_ = false;
    int sampleRate_ = 0;
    int blockFrames_ = 0;
    uint32_t framesRendered_ = 0;  // audio thread: the device frame counter of timed plays
};

}  // namespace clavis::audio

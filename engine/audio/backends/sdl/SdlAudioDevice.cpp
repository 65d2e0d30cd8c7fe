#include "engine/audio/backends/sdl/SdlAudioDevice.h"

#include <chrono>

#include <SDL.h>

#include <cstring>
#include <string>

#include "engine/audio/AudioEngine.h"

namespace clavis::audio {

SdlAudioDevice::~SdlAudioDevice() { Close(); }

Status SdlAudioDevice::Open(AudioEngine& engine, const AudioDeviceOptions& options) {
    Close();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return Status::Error(std::string("SDL audio cannot start: ") + SDL_GetError());
        }
        ownsSubsystem_ = true;
    }

    SDL_AudioSpec want{};
    want.freq = options.sampleRate > 0 ? options.sampleRate : 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(options.blockFrames > 0 ? options.blockFrames : 256);
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    const char* name = options.deviceName.empty() ? nullptr : options.deviceName.c_str();
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        Status error = Status::Error(std::string("SDL audio device cannot open: ") + SDL_GetError());
        if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        return error;
    }
    engine_ = &engine;
    sampleRate_ = have.freq;
    blockFrames_ = have.samples;
    // The device opens paused, so the engine is ready before the first callback.
    engine.AttachDevice(sampleRate_, RenderThread::Device);
    SDL_PauseAudioDevice(device_, 0);
    return {};
}

void SdlAudioDevice::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // returns once the callback can no longer run
        device_ = 0;
        if (engine_) engine_->DetachDevice();
    }
    engine_ = nullptr;
    if (ownsSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
    }
}

void SdlAudioDevice::Callback(void* user, uint8_t* stream, int bytes) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    // SDL tells nothing of its clock; the moment the callback runs stands for the
    // block's first frame, which is as good for a fixed delay after a timed input.
    RenderClock clock;
    clock.deviceFrame = self->framesRendered_;
    clock.steadyNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    self->framesRendered_ += static_cast<uint32_t>(frames);
    self->engine_->Render(reinterpret_cast<float*>(stream), frames, &clock);
}

}  // namespace clavis::audio

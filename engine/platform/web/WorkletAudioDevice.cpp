#include "engine/platform/web/WorkletAudioDevice.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>

#include "engine/audio/AudioEngine.h"

// The page's side (WorkletAudioDevice.js, linked as a JavaScript library).
extern "C" {
int clavis_audio_open(void* device, int aheadFrames, int scriptProcessorFrames, int maxFrames);
void clavis_audio_close(void* device);

EMSCRIPTEN_KEEPALIVE const float* clavis_audio_render(void* device, int frames) {
    return static_cast<clavis::WorkletAudioDevice*>(device)->RenderFromPage(frames);
}
}

namespace clavis {

WorkletAudioDevice::~WorkletAudioDevice() { Close(); }

Status WorkletAudioDevice::Open(audio::AudioEngine& engine, const audio::AudioDeviceOptions&) {
    Close();
    // The context plays at the output's own rate (no resampling on the way out).
    const int rate = clavis_audio_open(this, kAheadFrames, kScriptProcessorFrames, kMaxFrames);
    if (rate <= 0) return Status::Error("this browser has no Web Audio");
    engine_ = &engine;
    sampleRate_ = rate;
    blockFrames_ = 128;  // a render quantum
    open_ = true;
    // Nothing renders before the script's first request, which comes after this returns.
    engine.AttachDevice(sampleRate_, audio::RenderThread::Device);
    return {};
}

void WorkletAudioDevice::Close() {
    if (!open_) return;
    // The script drops every request from here on: no Render after this.
    clavis_audio_close(this);
    open_ = false;
    if (engine_) engine_->DetachDevice();
    engine_ = nullptr;
}

const float* WorkletAudioDevice::RenderFromPage(int frames) {
    frames = std::clamp(frames, 0, kMaxFrames);
    float* left = planar_.data();
    float* right = left + kMaxFrames;
    if (!open_ || frames == 0) {
        std::fill(planar_.begin(), planar_.end(), 0.0f);
        return left;
    }
    // The browser tells nothing of when these frames play: the moment they are
    // rendered stands for the first one, as for SDL's output.
    audio::RenderClock clock;
    clock.deviceFrame = framesRendered_;
    clock.steadyNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    framesRendered_ += static_cast<uint32_t>(frames);
    engine_->RenderPlanar(left, right, frames, &clock);
    return left;
}

}  // namespace clavis

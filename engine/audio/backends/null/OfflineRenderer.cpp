/*
 * Renders the engine on the calling thread into one reused interleaved stereo buffer. Advance
 * turns seconds into whole frames and hands them to Render, which pulls blocks from the engine and
 * passes the finished buffer to the recorder while one is open. Open has to come first: without an
 * engine, Render returns an empty view and StartRecording an error.
 */
#include "engine/audio/backends/null/OfflineRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"

namespace clavis::audio {

OfflineRenderer::~OfflineRenderer() { Close(); }

Status OfflineRenderer::Open(AudioEngine& engine, const AudioDeviceOptions& options) {
    Close();
    engine_ = &engine;
    sampleRate_ = options.sampleRate > 0 ? options.sampleRate : 48000;
    blockFrames_ = options.blockFrames > 0 ? options.blockFrames : 256;
    carry_ = 0.0;
    framesRendered_ = 0;
    engine.AttachDevice(sampleRate_, RenderThread::Caller);
    return {};
}

void OfflineRenderer::Close() {
    if (recorder_.IsOpen()) {
        // Close has no one to report to: a recording that ends badly goes to the log.
        if (Status stopped = StopRecording(); !stopped) Log::Warning("offline recording: " + stopped.Message());
    }
    if (engine_) engine_->DetachDevice();
    engine_ = nullptr;
}

std::span<const float> OfflineRenderer::Render(int frames) {
    if (!engine_ || frames <= 0) return {};
    buffer_.resize(static_cast<size_t>(frames) * 2);
    // Render in device-sized callbacks, as a real device would.
    for (int done = 0; done < frames;) {
        // The last chunk takes what is left: 600 frames at a block of 256 go as 256, 256 and 88.
        const int chunk = std::min(blockFrames_, frames - done);
        engine_->Render(buffer_.data() + 2 * done, chunk);
        done += chunk;
    }
    framesRendered_ += frames;
    if (recorder_.IsOpen()) {
        if (Status written = recorder_.Write(buffer_.data(), frames); !written) {
            Log::Warning(written.Message() + "; recording stopped");
            recorder_.Close();
        }
    }
    return {buffer_.data(), buffer_.size()};
}

std::span<const float> OfflineRenderer::Advance(double seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(seconds > 0.0)) return {};
    const double exact = seconds * sampleRate_ + carry_;
    // A hair of slack, so that 7 × (1/7 s) is a whole second and not one frame short.
    const double whole = std::floor(exact + 1e-6);
    // At 48000 Hz a step of 1/90 s is 533.33 frames: two steps render 533 each, and the third,
    // with 0.67 carried, renders 534.
    carry_ = exact - whole;
    return Render(static_cast<int>(whole));
}

Status OfflineRenderer::StartRecording(const std::string& path, WavRecorder::Format format) {
    if (!engine_) return Status::Error("the offline renderer is not open");
    return recorder_.Open(path, sampleRate_, 2, format);
}

Status OfflineRenderer::StopRecording() {
    if (!recorder_.IsOpen()) return Status::Error("no recording is running");
    recorder_.Close();
    return {};
}

}  // namespace clavis::audio

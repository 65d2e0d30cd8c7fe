#pragma once
#include <cstdint>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace clavis {

// The page's sound output. In a browser with audio worklets, a small worklet
// (web/audio-worklet.js) plays blocks that the engine renders on the page's main
// thread: after each render quantum it asks for what it played, so that it keeps
// `kAheadFrames` frames in hand, and the answer is rendered at once. A browser
// without worklets (or one whose worklet file could not be loaded) is played
// through a ScriptProcessor that asks the same way, a larger block at a time.
// The page has no shared memory, so the engine cannot render inside the worklet:
// what the worklet holds is the latency a new note waits.
//
// Render runs from the browser's messages and audio callbacks, on the main thread
// but outside the program's frames (RenderThread::Device, as SDL's output).
class WorkletAudioDevice final : public audio::AudioDevice {
public:
    // Frames the worklet keeps in hand beyond the quantum it plays: three quanta of
    // 128 frames cover the few milliseconds a message from it waits for the main thread.
    static constexpr int kAheadFrames = 384;
    // The block a ScriptProcessor asks for (the smallest that plays without gaps on
    // a busy page).
    static constexpr int kScriptProcessorFrames = 1024;

    ~WorkletAudioDevice() override;

    Status Open(audio::AudioEngine& engine, const audio::AudioDeviceOptions& options) override;
    void Close() override;
    int SampleRate() const override { return sampleRate_; }
    int BlockFrames() const override { return blockFrames_; }
    std::string_view Name() const override { return "web"; }

    // From the page's script: renders `frames` frames into the device's buffers and
    // gives the left channel's start (the right one's is kMaxFrames floats after it).
    const float* RenderFromPage(int frames);
    static constexpr int kMaxFrames = 4096;  // the most one call renders

private:
    audio::AudioEngine* engine_ = nullptr;
    bool open_ = false;
    int sampleRate_ = 0;
    int blockFrames_ = 0;
    uint32_t framesRendered_ = 0;  // the device frame counter of timed plays
    std::vector<float> planar_ = std::vector<float>(2 * kMaxFrames);
};

}  // namespace clavis

#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/audio/Command.h"
#include "engine/audio/InputStartTable.h"
#include "engine/audio/CommandSink.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/PlayTime.h"
#include "engine/audio/Playback.h"
#include "engine/audio/RenderClock.h"
#include "engine/audio/RenderGraph.h"
#include "engine/audio/SourceId.h"
#include "engine/audio/SourcePosition.h"
#include "engine/core/Result.h"
#include "engine/core/ThreadRules.h"

namespace clavis::audio {

struct AudioEngineConfig {
    int sampleRate = 48000;   // used until a device attaches with its own rate
    int blockFrames = 1024;   // longest block rendered at once; longer requests are split
    int maxSources = 256;
    int commandCapacity = 8192;
    bool limiter = true;  // the master output goes through MasterLimiter
    // What the recording ring holds: over 2.7 s at 48 kHz (a power of two of frames),
    // five times the longest disk stall a recording must ride out (500 ms).
    double recordingRingSeconds = 2.0;
};

// Who calls Render while a device is attached.
enum class RenderThread {
    Caller,  // the main thread itself, between frames (offline rendering)
    Device,  // a backend's own audio thread
};

// The main thread's face of the sound system: audio sources (a clip, volume, loop,
// play/stop), mixers loaded from configuration files, and the render graph that an
// AudioDevice pulls blocks from.
//
// Thread rules: every call is the main thread's except Render and RenderPlanar, which
// belong to the attached device's audio thread and never allocate, lock, log or wait.
// Changes reach the audio thread through a lock-free queue and take effect at the
// start of the next block; values read back (Volume, Loop, GetFloat) are the values
// written, at once.
//
// IsPlaying: true from Play until the audio thread reports that the note ended
// (its clip ran out, or its PCM never arrived within ~100 ms); false from Stop on.
// In between, it is the audio thread's latest report. With no device attached
// nothing sounds: CollectGarbage then ends every note.
//
// Clips: SetClip makes the engine the clip's retirer, so PCM that a clip drops or
// replaces is freed here (in CollectGarbage) only once no voice can read it.
//
// Commands are never lost: one that does not fit in the queue (a stalled device)
// waits, in order, in a backlog on the main thread that goes out first at the next
// Send or CollectGarbage. So a clip or playback retired after a change is freed only
// once the audio thread has really applied that change.
//
// Playbacks: a source routed to a group that stretches time gets a pair of
// time-stretching playbacks, made and prepared here (main thread) and handed over by
// a command; routed elsewhere or destroyed, it gives them back and they are freed
// once the audio thread let go of them.
class AudioEngine final : public ClipRetirer, private CommandSink {
public:
    using Config = AudioEngineConfig;

    explicit AudioEngine(Config config = {});
    ~AudioEngine() override;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    const Config& GetConfig() const { return config_; }
    int SampleRate() const { return graph_.SampleRate(); }
    // How far the output lags the mix: the master limiter's look-ahead, in frames.
    // Counted in every latency figure of the program.
    int OutputLatencyFrames() const { return graph_.OutputLatencyFrames(); }
    // The lowest gain the master limiter applied since the last call: 1 when every
    // sample went through unchanged.
    float TakeLimiterLowestGain() { return graph_.TakeLimiterLowestGain(); }
    // Recording's tap after the limiter, and where the stream is (see Recorder).
    RecordingTap& Tap() { return graph_.Tap(); }
    uint64_t RenderedFrames() const { return graph_.RenderedFrames(); }
    uint64_t CompletedBlocks() const { return graph_.CompletedBlocks(); }
    // A backend's own thread renders (rather than the main thread, offline).
    bool RendersOnDeviceThread() const { return RenderThreadRunning(); }

    // Sources. A new source: no clip, volume 1, no loop, to the master output.
    // CreateSource gives an invalid id when all maxSources are in use.
    SourceId CreateSource();
    void DestroySource(SourceId id);
    bool IsValid(SourceId id) const;

    // The sounding note goes on with its old PCM until the next Play (a looping
    // note switches to the new clip at once). Requests the clip's PCM if missing.
    void SetClip(SourceId id, std::shared_ptr<Clip> clip);
    std::shared_ptr<Clip> GetClip(SourceId id) const;
    // Like SetClip, but a playing repeating source moves on to `clip` where it is (the
    // same place in the new clip) at the next multiple of `gridFrames` frames of its
    // clip position, cross-fading over 5 ms, without a restart; it plays its old clip
    // until the new one's PCM is in. A source that does not repeat or is not playing
    // takes the clip as SetClip gives it. Clips of one length switch seamlessly.
    void SwitchClip(SourceId id, std::shared_ptr<Clip> clip, int gridFrames);
    // From the beginning; a playing source restarts. Without PCM yet, the note
    // waits up to ~100 ms and starts as soon as the PCM is there.
    // With a valid `time` (or, for the first form, the time the input time source
    // gives), the note starts one device callback after that time, to the frame, on
    // devices that report their clock; elsewhere at the next block.
    void Play(SourceId id);
    void Play(SourceId id, PlayTime time);
    // Asked at every Play(id): the time of the input event being handled, if any
    // (the engine hands over the MIDI event being delivered). Main thread.
    void SetInputTimeSource(std::function<PlayTime()> source) { inputTime_ = std::move(source); }
    // The time the latest Play was given (diagnostics and tests).
    PlayTime LastPlayTime() const { return lastPlayTime_; }
    void Stop(SourceId id);

    // Starts straight from the audio thread. The main thread says, by input code
    // (0..127, a MIDI note number for MIDI input), which source an input event may
    // start at once and at what volume; the device's audio thread, handed such an
    // event before it renders, starts that source at the event's frame in the same
    // callback. The main thread's own Play for the same event (timed at its device
    // frame) then adopts the sounding note instead of starting it again.
    // Publish again whenever the answer changes; a source gone invalid starts nothing.
    struct InputStart {
        SourceId source;
        float volume = 1.0f;
        float tone = 0.0f;  // the low-pass cutoff in Hz (SetTone), times the velocity's factor
    };
    // `volumeByVelocity`: a factor on the volume per event velocity 0..127 (empty: 1).
    // `toneByVelocity`: a factor on the tone per event velocity (empty or 0: no filter).
    // `readAt`: the InputStartsGeneration() read before the publisher looked at what
    // it decides on; if the starts were held back since, the table stays held back
    // (none given: the table holds from now on).
    void PublishInputStarts(bool enabled, std::span<const InputStart> byCode, std::span<const float> volumeByVelocity = {},
                            std::optional<uint32_t> readAt = std::nullopt,
                            std::span<const float> toneByVelocity = {});  // main thread
    // Any thread but the audio thread: what the published table was made from may
    // have changed (a settings file changed); nothing starts from the audio thread
    // until the table is published again from a fresh look.
    void HoldBackInputStarts() {
        CLAVIS_EXPECT_NOT_AUDIO();
        inputStartsGeneration_.fetch_add(1, std::memory_order_acq_rel);
    }
    uint32_t InputStartsGeneration() const { return inputStartsGeneration_.load(std::memory_order_acquire); }
    // Audio thread, before Render / RenderPlanar of the same callback: `deviceFrame`
    // on the clock of PlayTime::DeviceFrame, `offset` frames into the coming call.
    bool StartFromInput(int code, int velocity, uint32_t deviceFrame, int offset);

    void SetVolume(SourceId id, float volume);  // 0..1, ramped on the audio thread
    float Volume(SourceId id) const;
    // The notes the source starts from now on go through a low-pass at `cutoffHz`
    // (12 dB per octave, Playback::SetTone); 0: none. A sounding note keeps its own.
    void SetTone(SourceId id, float cutoffHz);
    float Tone(SourceId id) const;
    void SetLoop(SourceId id, bool loop);
    bool Loop(SourceId id) const;
    bool IsPlaying(SourceId id) const;
    // Where the source's note is (lock-free; the audio thread tells it after every
    // block): how many clip frames it has come through since it started, repeats
    // counted on, as of output frame `streamFrame`. Sound planned against it (a part
    // kept in time with a loop) starts at the next block, RenderedFrames() or later,
    // so what the main thread decides from it is out by at most one device period.
    // A Play, Stop or clip change shows from the block that applies it (compare
    // `serial` with what the source was last told, if it matters).
    SourcePosition Position(SourceId id) const;
    // Routes the source into a group of a mixer (empty name: the mixer's first group);
    // a null mixer routes it straight to the master output. False for an unknown group.
    bool SetOutput(SourceId id, Mixer* mixer, std::string_view groupName = {});

    // Mixers. All mixers sum into the master output.
    Result<Mixer*> LoadMixer(const std::string& path);
    Result<Mixer*> AddMixer(const MixerConfig& config);
    Mixer* FindMixer(std::string_view name) const;
    // In the order they were loaded.
    std::vector<Mixer*> Mixers() const;

    // Audio thread of the attached device: fills `frames` stereo frames. A device that
    // knows where the first frame lies on its clocks passes `clock` (timed plays).
    void Render(float* interleavedStereo, int frames, const RenderClock* clock = nullptr);
    void RenderPlanar(float* left, float* right, int frames, const RenderClock* clock = nullptr);

    // Backends (main thread): before the device's callback can run, and after it stopped.
    void AttachDevice(int sampleRate, RenderThread thread);
    void DetachDevice();
    bool DeviceAttached() const { return attached_; }

    // Main thread, once a frame: frees PCM and clips that the audio thread let go of.
    void CollectGarbage();
    // Retired objects not freed yet (diagnostics and tests).
    size_t PendingGarbage() const { return retiredData_.size() + retiredClips_.size() + retiredPlaybacks_.size(); }
    // Commands waiting because the device stopped taking them (diagnostics and tests).
    size_t WaitingCommands() const { return backlog_.size(); }
    // The processing latency of the source's playback in frames (0 for resampling voices).
    int PlaybackLatencyFrames(SourceId id) const;

    // ClipRetirer (main thread).
    void Retire(std::shared_ptr<const ClipData> data) override;

private:
    struct SourceInfo {
        uint32_t generation = 0;
        bool alive = false;
        std::shared_ptr<Clip> clip;
        float volume = 1.0f;
        float tone = 0.0f;  // Hz, as SetTone was given it
        bool loop = false;
        uint32_t serial = 0;
        bool expectPlaying = false;  // what Play/Stop promised, until the audio thread reports
        std::unique_ptr<PlaybackPair> playbacks;  // null: the slot's resampling voices
    };
    struct RetiredData {
        std::shared_ptr<const ClipData> data;
        uint64_t block;  // blocks complete when retired; freeable once the count has grown past it
    };
    struct RetiredClip {
        std::shared_ptr<Clip> clip;
        uint64_t command;  // freeable once the audio thread applied this many commands
    };
    struct RetiredPlaybacks {
        std::unique_ptr<PlaybackPair> playbacks;
        uint64_t command;
    };

    void Send(const Command& command) override;
    // Moves waiting commands into the queue; true when none is left waiting.
    bool FlushBacklog();
    void UsePlaybacks(SourceId id, SourceInfo& info, bool stretch);
    SourceInfo* Find(SourceId id);
    const SourceInfo* Find(SourceId id) const;
    void SendSource(Command::Type type, SourceId id, SourceInfo& info);
    void SendValue(Command::Type type, SourceId id, float value);
    float ToneFraction(float cutoffHz) const;  // of the sample rate, as Playback::SetTone takes it
    void RetireClip(std::shared_ptr<Clip> clip);
    void RememberClip(const std::shared_ptr<Clip>& clip);
    bool RenderThreadRunning() const { return attached_ && renderThread_ == RenderThread::Device; }

    Config config_;
    ThreadOwner owner_;     // the main thread
    ThreadOwner renderer_;  // the thread that renders: the attached device's, else the caller
    RenderGraph graph_;
    std::vector<SourceInfo> sources_;
    std::vector<std::unique_ptr<Mixer>> mixers_;
    std::vector<RetiredData> retiredData_;
    std::vector<RetiredClip> retiredClips_;
    std::vector<RetiredPlaybacks> retiredPlaybacks_;
    std::unordered_map<Clip*, std::weak_ptr<Clip>> knownClips_;
    uint64_t sentCommands_ = 0;
    // Commands the full queue could not take yet, in order (main thread only).
    std::deque<Command> backlog_;
    bool backlogReported_ = false;
    bool attached_ = false;
    RenderThread renderThread_ = RenderThread::Caller;
    bool collecting_ = false;
    std::function<PlayTime()> inputTime_;
    InputStartTable inputStarts_;
    PlayTime lastPlayTime_;
    // What was published last (main thread), so that a destroyed source leaves it.
    bool inputStartsEnabled_ = false;
    std::atomic<uint32_t> inputStartsGeneration_{0};  // bumped by HoldBackInputStarts
    std::atomic<uint32_t> publishedGeneration_{0};    // the generation the table was made at
    std::array<InputStartTable::Entry, InputStartTable::kCodes> publishedStarts_{};
    std::array<InputStartTable::Velocity, InputStartTable::kCodes> publishedByVelocity_{};
};

}  // namespace clavis::audio

#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/Command.h"
#include "engine/audio/MasterLimiter.h"
#include "engine/audio/RenderClock.h"
#include "engine/audio/SourcePosition.h"
#include "engine/audio/SpscQueue.h"
#include "engine/audio/recording/RecordingTap.h"
#include "engine/audio/Voice.h"

namespace clavis::audio {

class Clip;
class Mixer;
class MixGroup;

// The audio thread's half of the engine: the sources' playback state, the list of
// live mixers and the master bus. It changes only by commands taken from its queue
// at the start of each block, and tells the main thread what happened through atomics
// (each source's playing state, the count of finished blocks and applied commands,
// and each voice's PCM in use).
//
// Thread rules: Push is the main thread's (the one producer). Render, RenderInterleaved
// and ApplyCommands are the render thread's; when no render thread exists the main
// thread may call them, and KillAll and SetSampleRate, itself.
class RenderGraph {
public:
    static constexpr int kMaxMixers = 16;

    // `limit`: the master output goes through the limiter (see MasterLimiter).
    RenderGraph(int maxSources, int maxBlock, int commandCapacity, bool limit = true, size_t recordingFrames = 96000);

    int MaxBlock() const { return maxBlock_; }
    int SampleRate() const { return sampleRate_; }
    void SetSampleRate(int sampleRate);
    // Frames by which the output lags the mix: none (the limiter looks ahead by
    // working out the mix's future, see PeekAhead).
    int OutputLatencyFrames() const { return 0; }
    // After the limiter: what recording hears.
    RecordingTap& Tap() { return tap_; }
    // Frames rendered since the graph was made (published after each block).
    uint64_t RenderedFrames() const { return renderedFrames_.load(std::memory_order_acquire); }
    // The lowest gain the limiter applied since the last call (1: it changed nothing). Main thread.
    float TakeLimiterLowestGain() { return limiterLowest_.exchange(1.0f, std::memory_order_acq_rel); }

    bool Push(const Command& command) { return queue_.Push(command); }

    // Real-time safe; any frame count (long requests are split into blocks). `clock`:
    // where the first frame lies on the device's clocks; without it, timed plays
    // start at the next block.
    void Render(float* left, float* right, int frames, const RenderClock* clock = nullptr);
    void RenderInterleaved(float* interleaved, int frames, const RenderClock* clock = nullptr);

    void ApplyCommands();
    void KillAll();

    // Render thread, before the Render call it belongs to: starts the source in `slot`
    // at `offset` frames into that call, at `volume`, for an input event stamped
    // `deviceFrame`. The start waits to be adopted: a Play of that source timed at
    // that frame or earlier (the main thread's answer to the same event) takes the
    // sounding note as its own instead of starting it again, and volume changes
    // sent before it do not reach the note. A start nobody adopts within
    // kAdoptSeconds fades out. False for a source without PCM (the main thread's
    // road plays it then).
    bool StartFromInput(uint32_t slot, float volume, float tone, uint32_t deviceFrame, int offset);
    static constexpr double kAdoptSeconds = 0.5;

    // Published for the main thread.
    uint64_t CompletedBlocks() const { return completedBlocks_.load(std::memory_order_acquire); }
    uint64_t AppliedCommands() const { return appliedCommands_.load(std::memory_order_acquire); }
    // (serial << 1) | playing, for the source slot.
    uint64_t PublishedState(int slot) const { return slots_[slot].published.load(std::memory_order_acquire); }
    // Where the slot's note was at the end of the latest block (any thread but the
    // audio thread; lock-free: it reads again while the audio thread is writing).
    SourcePosition PositionOf(int slot) const;
    // Calls fn(const ClipData*) for the PCM of every built-in voice that may still read
    // it (playbacks given by SetPlayback are their giver's to ask).
    template <class Fn>
    void ForEachInUse(Fn&& fn) const {
        for (int i = 0; i < maxSources_; ++i) {
            for (const Voice& voice : slots_[i].voices) {
                std::array<const ClipData*, Playback::kMaxInUse> inUse{};
                const int count = voice.InUseAll(inUse);
                for (int k = 0; k < count; ++k)
                    if (inUse[static_cast<size_t>(k)]) fn(inUse[static_cast<size_t>(k)]);
            }
        }
    }

private:
    struct Slot {
        Clip* clip = nullptr;
        Clip* startedFrom = nullptr;  // the clip the sounding playback started with
        MixGroup* output = nullptr;
        float volume = 1.0f;
        float tone = 0.0f;  // the cutoff the next note starts with (Playback::SetTone)
        bool loop = false;
        bool pending = false;  // asked to play, waiting for the clip's PCM
        bool switchPending = false;  // a SwitchClip waiting for the clip's PCM
        int switchGrid = 0;
        int pendingFrames = 0;
        int64_t startIn = -1;  // a timed play: frames from the current block's start; -1: none
        uint32_t serial = 0;
        uint64_t lastPublished = 0;
        std::array<Voice, 2> voices;  // the built-in resampling playbacks
        // The sounding one and one fading out after a restart: the voices above, or
        // the pair a SetPlayback command gave (owned by the main thread).
        std::array<Playback*, 2> playbacks{};
        int current = 0;
        // Starts from input events that the main thread has not adopted yet.
        int awaitingAdoption = 0;
        uint32_t lastInputFrame = 0;  // device frame of the latest of them
        int64_t awaitingFrames = 0;   // since the first of them
        float heldVolume = -1.0f;     // a volume sent meanwhile, for the adopting Play; -1: none
        // What a peek's StartNote may move, put back after it (see PeekAhead).
        struct PeekSaved {
            int current = 0;
            bool pending = false;
            int pendingFrames = 0;
            int64_t startIn = -1;
            Clip* startedFrom = nullptr;
        } beforePeek;
        std::atomic<uint64_t> published{0};
        // The sounding note's place (SourcePosition), written after every block in
        // which it sounded and once after it stopped: a sequence count that is odd
        // while the fields change (a reader that sees it odd or changed reads again).
        struct PositionCell {
            std::atomic<uint32_t> sequence{0};
            std::atomic<bool> playing{false};
            std::atomic<uint32_t> serial{0};
            std::atomic<double> clipFrames{0.0};
            std::atomic<double> speed{0.0};
            std::atomic<uint64_t> streamFrame{0};
        } position;
        bool positionShown = false;  // the cell says playing
    };

    void SetBlockClock(const RenderClock* callStart, int framesIntoCall, int callFrames);
    void RenderBlock(float* left, float* right, int frames);
    // Works out what the master mix will be over the `frames` frames after the block
    // just rendered, if no command comes: every playback, group and effect runs on
    // (timed plays that fall in those frames start) and is put back as it was. Into
    // futureLeft_/futureRight_.
    void PeekAhead(int frames);
    // One slot's playbacks over [0, frames) of a block, starting its timed play where
    // it falls; `left`/`right` is the master bus for a slot without a group.
    void RenderSlot(Slot& slot, float* left, float* right, int frames);    void RenderVoices(Slot& slot, float* left, float* right, int from, int to);
    void Apply(const Command& command);
    // Frames from the current block's start to the start of a note played at `time`.
    int64_t StartOffset(const PlayTime& time) const;
    void StartNote(Slot& slot);
    // A note started from a head moves on to its clip's whole PCM once that is in.
    void FollowHead(Slot& slot);
    // A SwitchClip whose PCM is in goes to the sounding playback.
    void FollowSwitch(Slot& slot);
    void Publish(Slot& slot);
    void PublishPosition(Slot& slot, uint64_t streamFrame);
    void UsePlaybacks(Slot& slot, PlaybackPair* pair);
    bool Adopts(Slot& slot, const Command& play);

    int maxSources_;
    int maxBlock_;
    int sampleRate_ = 48000;
    int usedSlots_ = 0;  // slots at or above this index have never been used
    SpscQueue<Command> queue_;
    std::unique_ptr<Slot[]> slots_;
    std::array<Mixer*, kMaxMixers> mixers_{};
    int mixerCount_ = 0;
    bool limit_;
    MasterLimiter limiter_;
    std::vector<float> scratchLeft_;
    std::vector<float> scratchRight_;
    std::vector<float> futureLeft_;
    std::vector<float> futureRight_;
    uint64_t applied_ = 0;
    // The current block's place on the device's clocks (while hasClock_), and the
    // length of the device callback it is part of: the delay of a timed play.
    bool hasClock_ = false;
    RenderClock blockClock_;
    int callbackFrames_ = 0;
    std::atomic<uint64_t> completedBlocks_{0};
    std::atomic<uint64_t> appliedCommands_{0};
    std::atomic<float> limiterLowest_{1.0f};
    RecordingTap tap_;
    uint64_t streamFrames_ = 0;
    std::atomic<uint64_t> renderedFrames_{0};
};

}  // namespace clavis::audio

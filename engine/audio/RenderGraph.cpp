#include "engine/audio/RenderGraph.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/audio/Clip.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/PeekAhead.h"

namespace clavis::audio {

namespace {
constexpr double kDeclickSeconds = 0.003;       // fade of a stopped or restarted note
constexpr double kVolumeRampSeconds = 0.01;     // a source's volume change
constexpr double kSwitchSeconds = 0.005;        // the cross-fade of a SwitchClip
constexpr double kPendingLimitSeconds = 0.1;    // how long a note waits for its PCM
// A timed play further ahead than this was timed on a clock that does not match
// the device's; it starts at once instead.
constexpr double kLongestDelaySeconds = 0.25;
// A play planned on the stream further ahead than this is a mistake; it starts at once.
constexpr double kLongestStreamSeconds = 10.0;
}  // namespace

RenderGraph::RenderGraph(int maxSources, int maxBlock, int commandCapacity, bool limit, size_t recordingFrames)
    : maxSources_(maxSources),
      maxBlock_(maxBlock),
      queue_(static_cast<size_t>(commandCapacity)),
      slots_(std::make_unique<Slot[]>(static_cast<size_t>(maxSources))),
      limit_(limit),
      scratchLeft_(maxBlock, 0.0f),
      scratchRight_(maxBlock, 0.0f),
      tap_(recordingFrames) {
    SetSampleRate(sampleRate_);
    for (int i = 0; i < maxSources_; ++i) UsePlaybacks(slots_[i], nullptr);
}

void RenderGraph::UsePlaybacks(Slot& slot, PlaybackPair* pair) {
    for (Playback* playback : slot.playbacks)
        if (playback) playback->Kill();
    for (int i = 0; i < 2; ++i) slot.playbacks[i] = pair ? pair->playbacks[i].get() : &slot.voices[i];
    slot.current = 0;
}

void RenderGraph::SetSampleRate(int sampleRate) {
    sampleRate_ = sampleRate;
    limiter_.Prepare(sampleRate);
    futureLeft_.assign(static_cast<size_t>(limiter_.LookAheadFrames()), 0.0f);
    futureRight_.assign(static_cast<size_t>(limiter_.LookAheadFrames()), 0.0f);
}

void RenderGraph::Render(float* left, float* right, int frames, const RenderClock* clock) {
    const int callFrames = frames;

    for (int done = 0; frames > 0;) {
        const int block = std::min(frames, maxBlock_);
        SetBlockClock(clock, done, callFrames);
        RenderBlock(left, right, block);
        left += block;
        right += block;
        frames -= block;
        done += block;
    }
}

void RenderGraph::RenderInterleaved(float* interleaved, int frames, const RenderClock* clock) {
    const int callFrames = frames;

    for (int done = 0; frames > 0;) {
        const int block = std::min(frames, maxBlock_);
        SetBlockClock(clock, done, callFrames);
        RenderBlock(scratchLeft_.data(), scratchRight_.data(), block);
        for (int i = 0; i < block; ++i) {
            interleaved[2 * i] = scratchLeft_[i];
            interleaved[2 * i + 1] = scratchRight_[i];
        }
        interleaved += 2 * block;
        frames -= block;
        done += block;
    }
}

void RenderGraph::RenderBlock(float* left, float* right, int frames) {
    // Pairs with the fence the main thread makes before it stamps retired PCM:
    // either this block sees the clip's new PCM, or the stamp counts this block.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ApplyCommands();

    std::fill_n(left, frames, 0.0f);
    std::fill_n(right, frames, 0.0f);
    for (int m = 0; m < mixerCount_; ++m) mixers_[m]->BeginBlock(frames);

    const int pendingLimit = static_cast<int>(kPendingLimitSeconds * sampleRate_);
    for (int s = 0; s < usedSlots_; ++s) {
        Slot& slot = slots_[s];
        if (slot.awaitingAdoption > 0 && (slot.awaitingFrames += frames) > kAdoptSeconds * sampleRate_) {
            // The main thread did not take the note as its own: it was not to sound.
            slot.awaitingAdoption = 0;
            slot.heldVolume = -1.0f;
            slot.startIn = -1;
            slot.playbacks[slot.current]->FadeOut(static_cast<int>(kDeclickSeconds * sampleRate_));
        }
        if (slot.pending) {
            if (slot.clip && slot.clip->AudioData()) {
                StartNote(slot);
            } else if (!slot.loop && (slot.pendingFrames += frames) >= pendingLimit) {
                // A note that comes this late is no longer the note that was played;
                // a repeating sound (a loop) has no moment to miss and waits for its PCM.
                slot.pending = false;
            }
        }
        if (slot.switchPending) FollowSwitch(slot);
        FollowHead(slot);
        RenderSlot(slot, left, right, frames);
        Publish(slot);
        PublishPosition(slot, streamFrames_ + static_cast<uint64_t>(frames));
    }

    for (int m = 0; m < mixerCount_; ++m) mixers_[m]->Finish(left, right, frames);
    if (limit_) {
        PeekAhead(static_cast<int>(futureLeft_.size()));
        limiter_.Process(left, right, frames, futureLeft_.data(), futureRight_.data(), static_cast<int>(futureLeft_.size()));
        const float lowest = limiter_.TakeLowestGain();
        if (lowest < 1.0f) {
            float seen = limiterLowest_.load(std::memory_order_relaxed);
            while (lowest < seen && !limiterLowest_.compare_exchange_weak(seen, lowest, std::memory_order_acq_rel)) {
            }
        }
    }

    const int64_t steadyNanos = hasClock_ ? blockClock_.steadyNanos
                                          : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch()).count();
    tap_.Capture(left, right, frames, streamFrames_, steadyNanos);
    streamFrames_ += static_cast<uint64_t>(frames);
    renderedFrames_.store(streamFrames_, std::memory_order_release);

    appliedCommands_.store(applied_, std::memory_order_release);
    completedBlocks_.fetch_add(1, std::memory_order_release);
}

void RenderGraph::RenderSlot(Slot& slot, float* left, float* right, int frames) {
    int startAt = -1;  // a timed play that starts inside this block
    if (slot.startIn >= 0 && slot.startIn < frames) {
        startAt = static_cast<int>(slot.startIn);
        slot.startIn = -1;
    } else if (slot.startIn >= 0) {
        slot.startIn -= frames;
    }
    if (startAt < 0) {
        RenderVoices(slot, left, right, 0, frames);
    } else {
        RenderVoices(slot, left, right, 0, startAt);
        StartNote(slot);
        RenderVoices(slot, left, right, startAt, frames);
    }
}

void RenderGraph::PeekAhead(int frames) {
    std::fill(futureLeft_.begin(), futureLeft_.end(), 0.0f);
    std::fill(futureRight_.begin(), futureRight_.end(), 0.0f);
    frames = std::min(frames, static_cast<int>(futureLeft_.size()));
    for (int m = 0; m < mixerCount_; ++m) mixers_[m]->BeginPeek();
    for (int s = 0; s < usedSlots_; ++s) {
        Slot& slot = slots_[s];
        slot.beforePeek = {slot.current, slot.pending, slot.pendingFrames, slot.startIn, slot.startedFrom};
        for (Playback* playback : slot.playbacks) playback->BeginPeek();
    }
    for (int done = 0; done < frames;) {
        const int chunk = std::min(frames - done, maxBlock_);
        for (int m = 0; m < mixerCount_; ++m) mixers_[m]->BeginBlock(chunk);
        for (int s = 0; s < usedSlots_; ++s) RenderSlot(slots_[s], futureLeft_.data() + done, futureRight_.data() + done, chunk);
        for (int m = 0; m < mixerCount_; ++m) mixers_[m]->Finish(futureLeft_.data() + done, futureRight_.data() + done, chunk);
        done += chunk;
    }
    for (int s = 0; s < usedSlots_; ++s) {
        Slot& slot = slots_[s];
        slot.current = slot.beforePeek.current;
        slot.pending = slot.beforePeek.pending;
        slot.pendingFrames = slot.beforePeek.pendingFrames;
        slot.startIn = slot.beforePeek.startIn;
        slot.startedFrom = slot.beforePeek.startedFrom;
        for (Playback* playback : slot.playbacks) playback->EndPeek();
    }
    for (int m = 0; m < mixerCount_; ++m) mixers_[m]->EndPeek();
}

void RenderGraph::RenderVoices(Slot& slot, float* left, float* right, int from, int to) {
    if (to <= from) return;
    float* busLeft = slot.output ? slot.output->Left() : left;
    float* busRight = slot.output ? slot.output->Right() : right;
    const double pitch = slot.output ? slot.output->EffectivePitch() : 1.0;
    const double tempo = slot.output ? slot.output->EffectiveTempo() : 1.0;
    for (Playback* playback : slot.playbacks) {
        if (!playback->Active()) continue;
        const double rate = playback->Data()->sampleRate / static_cast<double>(sampleRate_) * pitch;
        playback->Render(busLeft + from, busRight + from, to - from, rate, tempo);
    }
}

void RenderGraph::SetBlockClock(const RenderClock* callStart, int framesIntoCall, int callFrames) {
    hasClock_ = callStart != nullptr;
    callbackFrames_ = callFrames;
    if (!callStart) return;
    blockClock_.deviceFrame = callStart->deviceFrame + static_cast<uint32_t>(framesIntoCall);
    blockClock_.steadyNanos = callStart->steadyNanos + int64_t{framesIntoCall} * 1000000000 / sampleRate_;
}

int64_t RenderGraph::StartOffset(const PlayTime& time) const {
    if (time.clock == PlayTime::Clock::Stream) {
        // Planned on the stream itself: no delay to add, and no clock to mismatch.
        if (time.streamFrame <= streamFrames_) return 0;
        const uint64_t ahead = time.streamFrame - streamFrames_;
        return ahead > static_cast<uint64_t>(kLongestStreamSeconds * sampleRate_) ? 0 : static_cast<int64_t>(ahead);
    }
    if (!hasClock_ || !time.Valid()) return 0;
    double sinceBlock = 0;  // frames from the block's start to the event (negative: the event came before it)
    if (time.clock == PlayTime::Clock::DeviceFrame)
        sinceBlock = static_cast<int32_t>(time.deviceFrame - blockClock_.deviceFrame);  // wraps around
    else
        sinceBlock = static_cast<double>(time.steadyNanos - blockClock_.steadyNanos) * 1e-9 * sampleRate_;
    // The fixed delay: one device callback, the least that a note decided on the main
    // thread after the event's own callback can always meet.
    const double offset = sinceBlock + callbackFrames_;
    if (offset > kLongestDelaySeconds * sampleRate_) return 0;
    return offset > 0 ? static_cast<int64_t>(std::llround(offset)) : 0;
}

bool RenderGraph::StartFromInput(uint32_t slotIndex, float volume, float tone, uint32_t deviceFrame, int offset) {
    if (slotIndex >= static_cast<uint32_t>(maxSources_)) return false;
    // At once, before the block's commands: the main thread's own Play for this very
    // event may be in the queue already when the block begins, and must find this
    // start to adopt it.
    Slot& slot = slots_[slotIndex];
    if (!slot.clip || !slot.clip->AudioData()) return false;  // the main thread's road plays it
    usedSlots_ = std::max(usedSlots_, static_cast<int>(slotIndex) + 1);
    // As a timed Play does: the sounding note keeps its level until the new one cuts it.
    slot.volume = volume;
    slot.tone = tone;
    slot.startIn = std::max(0, offset);
    slot.pending = false;
    slot.playbacks[slot.current]->HoldGain();
    if (slot.awaitingAdoption++ == 0) slot.awaitingFrames = 0;
    slot.lastInputFrame = deviceFrame;
    slot.heldVolume = -1.0f;
    return true;
}

bool RenderGraph::Adopts(Slot& slot, const Command& play) {
    if (slot.awaitingAdoption == 0) return false;
    // Timed on the device's frame clock, at or before the latest input start (wraps around).
    const bool adopts = play.time.clock == PlayTime::Clock::DeviceFrame &&
                        static_cast<int32_t>(slot.lastInputFrame - play.time.deviceFrame) >= 0 &&
                        static_cast<int32_t>(slot.lastInputFrame - play.time.deviceFrame) <= kAdoptSeconds * sampleRate_;
    if (!adopts) {
        slot.awaitingAdoption = 0;
        slot.heldVolume = -1.0f;
        return false;
    }
    if (--slot.awaitingAdoption == 0 && slot.heldVolume >= 0.0f) {
        // The volume the main thread set for this note (a press sets it just before playing).
        slot.volume = slot.heldVolume;
        slot.heldVolume = -1.0f;
        Playback& voice = *slot.playbacks[slot.current];
        if (voice.Active() && slot.startIn < 0) voice.SetGain(slot.volume, static_cast<int>(kVolumeRampSeconds * sampleRate_));
    }
    return true;
}

void RenderGraph::ApplyCommands() {
    Command command;
    while (queue_.Pop(command)) {
        Apply(command);
        ++applied_;
    }
    appliedCommands_.store(applied_, std::memory_order_release);
}

void RenderGraph::StartNote(Slot& slot) {
    const int declick = static_cast<int>(kDeclickSeconds * sampleRate_);
    Playback& sounding = *slot.playbacks[slot.current];
    if (sounding.Active()) {
        // The old note fades out quickly in the other playback while the new one starts.
        sounding.FadeOut(declick);
        slot.current = 1 - slot.current;
        slot.playbacks[slot.current]->Kill();
    }
    const ClipData* data = slot.clip ? slot.clip->AudioData() : nullptr;
    slot.pending = false;
    slot.switchPending = false;
    if (data) {
        slot.playbacks[slot.current]->Start(data, slot.volume, slot.loop);
        slot.playbacks[slot.current]->SetTone(slot.tone);
        slot.startedFrom = slot.clip;
    } else if (slot.clip) {
        slot.pending = true;
        slot.pendingFrames = 0;
    }
}

void RenderGraph::FollowHead(Slot& slot) {
    Playback& sounding = *slot.playbacks[slot.current];
    if (!sounding.Active() || sounding.Data()->headFrames == 0 || !slot.clip || slot.clip != slot.startedFrom) return;
    const ClipData* whole = slot.clip->AudioData();
    if (whole && whole != sounding.Data()) sounding.ContinueWith(whole);
}

void RenderGraph::FollowSwitch(Slot& slot) {
    Playback& sounding = *slot.playbacks[slot.current];
    if (!sounding.Active() || sounding.FadingOut()) {
        slot.switchPending = false;
        return;
    }
    const ClipData* data = slot.clip ? slot.clip->AudioData() : nullptr;
    if (!data) return;  // the old clip plays on until the new one's PCM is in
    slot.switchPending = false;
    if (sounding.SwitchAt(data, static_cast<uint64_t>(slot.switchGrid), static_cast<int>(kSwitchSeconds * sampleRate_)))
        slot.startedFrom = slot.clip;
    else
        StartNote(slot);
}

void RenderGraph::Publish(Slot& slot) {
    const Playback& playback = *slot.playbacks[slot.current];
    // A note ringing on with the clip the source had before is not the source playing
    // (but for one that switches to the new clip at a boundary).
    const bool playing = slot.pending || slot.startIn >= 0 ||
                         (playback.Active() && !playback.FadingOut() && (slot.startedFrom == slot.clip || slot.switchPending));
    const uint64_t state = (static_cast<uint64_t>(slot.serial) << 1) | (playing ? 1u : 0u);
    if (state != slot.lastPublished) {
        slot.lastPublished = state;
        slot.published.store(state, std::memory_order_release);
    }
}

void RenderGraph::PublishPosition(Slot& slot, uint64_t streamFrame) {
    const Playback& playback = *slot.playbacks[slot.current];
    const bool playing = playback.Active() && !playback.FadingOut();
    if (!playing && !slot.positionShown) return;  // nothing new to tell
    slot.positionShown = playing;
    Slot::PositionCell& cell = slot.position;
    const uint32_t sequence = cell.sequence.load(std::memory_order_relaxed);
    cell.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    cell.playing.store(playing, std::memory_order_relaxed);
    cell.serial.store(slot.serial, std::memory_order_relaxed);
    cell.clipFrames.store(playing ? playback.PlayedFrames() : 0.0, std::memory_order_relaxed);
    cell.speed.store(playing ? playback.Speed() : 0.0, std::memory_order_relaxed);
    cell.streamFrame.store(streamFrame, std::memory_order_relaxed);
    cell.sequence.store(sequence + 2, std::memory_order_release);
}

SourcePosition RenderGraph::PositionOf(int slotIndex) const {
    const Slot::PositionCell& cell = slots_[slotIndex].position;
    SourcePosition position;
    // The audio thread writes a cell for a few nanoseconds a block: a handful of tries do.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint32_t before = cell.sequence.load(std::memory_order_acquire);
        if (before % 2 != 0) continue;
        position.playing = cell.playing.load(std::memory_order_relaxed);
        position.serial = cell.serial.load(std::memory_order_relaxed);
        position.clipFrames = cell.clipFrames.load(std::memory_order_relaxed);
        position.speed = cell.speed.load(std::memory_order_relaxed);
        position.streamFrame = cell.streamFrame.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (cell.sequence.load(std::memory_order_relaxed) == before) return position;
    }
    return SourcePosition{};
}

void RenderGraph::Apply(const Command& command) {
    const int declick = static_cast<int>(kDeclickSeconds * sampleRate_);
    const bool forSource = command.type <= Command::Type::SetOutput;
    if (forSource && command.source >= static_cast<uint32_t>(maxSources_)) return;
    Slot* slot = forSource ? &slots_[command.source] : nullptr;

    switch (command.type) {
        case Command::Type::ResetSource:
            usedSlots_ = std::max(usedSlots_, static_cast<int>(command.source) + 1);
            for (Playback* playback : slot->playbacks) playback->FadeOut(declick);
            slot->clip = nullptr;
            slot->output = nullptr;
            slot->volume = 1.0f;
            slot->tone = 0.0f;
            slot->loop = false;
            slot->pending = false;
            slot->switchPending = false;
            slot->startIn = -1;
            slot->awaitingAdoption = 0;
            slot->serial = command.serial;
            Publish(*slot);
            break;
        case Command::Type::Play: {
            slot->serial = command.serial;
            if (Adopts(*slot, command)) {
                Publish(*slot);
                break;
            }
            const int64_t offset = StartOffset(command.time);
            if (offset <= 0) {
                slot->startIn = -1;
                StartNote(*slot);
            } else {
                // A play that has not started yet is replaced by a later one.
                slot->startIn = offset;
                slot->pending = false;
                // The sounding note keeps its level until the new one cuts it: a volume
                // sent with this play is meant for the new note (see SetVolume).
                slot->playbacks[slot->current]->HoldGain();
            }
            Publish(*slot);
            break;
        }
        case Command::Type::Stop:
            slot->serial = command.serial;
            slot->awaitingAdoption = 0;
            slot->pending = false;
            slot->switchPending = false;
            slot->startIn = -1;
            slot->playbacks[slot->current]->FadeOut(declick);
            Publish(*slot);
            break;
        case Command::Type::SwitchClip: {
            slot->clip = command.clip;
            slot->serial = command.serial;
            const Playback& sounding = *slot->playbacks[slot->current];
            // Only a repeating note switches at a boundary; any other keeps its PCM
            // (as with SetClip), and a note not started yet starts with the new clip.
            slot->switchPending = command.clip && sounding.Active() && !sounding.FadingOut() && slot->loop && slot->startIn < 0;
            slot->switchGrid = std::max(1, command.setting);
            Publish(*slot);
            break;
        }
        case Command::Type::SetClip: {
            slot->switchPending = false;
            slot->clip = command.clip;
            slot->serial = command.serial;
            Playback& voice = *slot->playbacks[slot->current];
            // A repeating note switches to the new clip at once (it would never end
            // by itself); any other note rings on with the PCM it started with.
            if (voice.Active() && !voice.FadingOut() && slot->loop && slot->startIn < 0) StartNote(*slot);
            Publish(*slot);
            break;
        }
        case Command::Type::SetVolume: {
            if (slot->awaitingAdoption > 0) {
                // Meant for the note before the input started a new one (a fade step),
                // or for the new note itself; the adopting Play decides (Adopts).
                slot->heldVolume = command.value;
                break;
            }
            slot->volume = command.value;
            Playback& voice = *slot->playbacks[slot->current];
            if (voice.Active() && slot->startIn < 0) voice.SetGain(command.value, static_cast<int>(kVolumeRampSeconds * sampleRate_));
            break;
        }
        case Command::Type::SetLoop: {
            slot->loop = command.value != 0.0f;
            Playback& voice = *slot->playbacks[slot->current];
            if (voice.Active() && !voice.FadingOut()) voice.SetLoop(slot->loop);
            break;
        }
        case Command::Type::SetTone: slot->tone = command.value; break;
        case Command::Type::SetPlayback:
            UsePlaybacks(*slot, command.playbacks);
            Publish(*slot);
            break;
        case Command::Type::SetOutput: slot->output = command.group; break;
        case Command::Type::SetEffectSetting: command.effect->SetSetting(command.setting, command.value); break;
        case Command::Type::SetGroupVolume: command.group->SetVolumeDecibels(command.value); break;
        case Command::Type::SetGroupPitch: command.group->SetPitchFactor(command.value); break;
        case Command::Type::SetGroupTempo: command.group->SetTempoFactor(command.value); break;
        case Command::Type::AddMixer:
            if (mixerCount_ < kMaxMixers) mixers_[mixerCount_++] = command.mixer;
            break;
    }
}

void RenderGraph::KillAll() {
    for (int s = 0; s < maxSources_; ++s) {
        Slot& slot = slots_[s];
        for (Playback* playback : slot.playbacks) playback->Kill();
        slot.pending = false;
        slot.startIn = -1;
        slot.awaitingAdoption = 0;
        Publish(slot);
    }
    limiter_.Reset();
}

}  // namespace clavis::audio

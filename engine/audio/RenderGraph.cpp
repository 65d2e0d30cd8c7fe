#include "engine/audio/RenderGraph.h"

#include <algorithm>

#include "engine/audio/Clip.h"
#include "engine/audio/Mixer.h"

namespace clavis::audio {

namespace {
constexpr double kDeclickSeconds = 0.003;       // fade of a stopped or restarted note
constexpr double kVolumeRampSeconds = 0.01;     // a source's volume change
constexpr double kPendingLimitSeconds = 0.1;    // how long a note waits for its PCM
}  // namespace

RenderGraph::RenderGraph(int maxSources, int maxBlock, int commandCapacity)
    : maxSources_(maxSources),
      maxBlock_(maxBlock),
      queue_(static_cast<size_t>(commandCapacity)),
      slots_(std::make_unique<Slot[]>(static_cast<size_t>(maxSources))),
      scratchLeft_(maxBlock, 0.0f),
      scratchRight_(maxBlock, 0.0f) {}

void RenderGraph::Render(float* left, float* right, int frames) {
    while (frames > 0) {
        const int block = std::min(frames, maxBlock_);
        RenderBlock(left, right, block);
        left += block;
        right += block;
        frames -= block;
    }
}

void RenderGraph::RenderInterleaved(float* interleaved, int frames) {
    while (frames > 0) {
        const int block = std::min(frames, maxBlock_);
        RenderBlock(scratchLeft_.data(), scratchRight_.data(), block);
        for (int i = 0; i < block; ++i) {
            interleaved[2 * i] = scratchLeft_[i];
            interleaved[2 * i + 1] = scratchRight_[i];
        }
        interleaved += 2 * block;
        frames -= block;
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

    const double deviceRate = static_cast<double>(sampleRate_);
    const int pendingLimit = static_cast<int>(kPendingLimitSeconds * deviceRate);
    for (int s = 0; s < usedSlots_; ++s) {
        Slot& slot = slots_[s];
        if (slot.pending) {
            if (slot.clip && slot.clip->AudioData()) {
                StartNote(slot);
            } else if ((slot.pendingFrames += frames) >= pendingLimit) {
                slot.pending = false;
            }
        }
        float* busLeft = slot.output ? slot.output->Left() : left;
        float* busRight = slot.output ? slot.output->Right() : right;
        const double pitch = slot.output ? slot.output->EffectivePitch() : 1.0;
        for (Voice& voice : slot.voices) {
            if (!voice.Active()) continue;
            const double rate = voice.Data()->sampleRate / deviceRate * pitch;
            voice.Render(busLeft, busRight, frames, rate);
        }
        Publish(slot);
    }

    for (int m = 0; m < mixerCount_; ++m) mixers_[m]->Finish(left, right, frames);

    appliedCommands_.store(applied_, std::memory_order_release);
    completedBlocks_.fetch_add(1, std::memory_order_release);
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
    Voice& sounding = slot.voices[slot.current];
    if (sounding.Active()) {
        // The old note fades out quickly in the other voice while the new one starts.
        sounding.FadeOut(declick);
        slot.current = 1 - slot.current;
        slot.voices[slot.current].Kill();
    }
    const ClipData* data = slot.clip ? slot.clip->AudioData() : nullptr;
    slot.pending = false;
    if (data) {
        slot.voices[slot.current].Start(data, slot.volume, slot.loop);
    } else if (slot.clip) {
        slot.pending = true;
        slot.pendingFrames = 0;
    }
}

void RenderGraph::Publish(Slot& slot) {
    const Voice& voice = slot.voices[slot.current];
    const bool playing = slot.pending || (voice.Active() && !voice.FadingOut());
    const uint64_t state = (static_cast<uint64_t>(slot.serial) << 1) | (playing ? 1u : 0u);
    if (state != slot.lastPublished) {
        slot.lastPublished = state;
        slot.published.store(state, std::memory_order_release);
    }
}

void RenderGraph::Apply(const Command& command) {
    const int declick = static_cast<int>(kDeclickSeconds * sampleRate_);
    const bool forSource = command.type <= Command::Type::SetOutput;
    if (forSource && command.source >= static_cast<uint32_t>(maxSources_)) return;
    Slot* slot = forSource ? &slots_[command.source] : nullptr;

    switch (command.type) {
        case Command::Type::ResetSource:
            usedSlots_ = std::max(usedSlots_, static_cast<int>(command.source) + 1);
            for (Voice& voice : slot->voices) voice.FadeOut(declick);
            slot->clip = nullptr;
            slot->output = nullptr;
            slot->volume = 1.0f;
            slot->loop = false;
            slot->pending = false;
            slot->serial = command.serial;
            Publish(*slot);
            break;
        case Command::Type::Play:
            slot->serial = command.serial;
            StartNote(*slot);
            Publish(*slot);
            break;
        case Command::Type::Stop:
            slot->serial = command.serial;
            slot->pending = false;
            slot->voices[slot->current].FadeOut(declick);
            Publish(*slot);
            break;
        case Command::Type::SetClip: {
            slot->clip = command.clip;
            Voice& voice = slot->voices[slot->current];
            // A repeating note switches to the new clip at once (it would never end
            // by itself); any other note rings on with the PCM it started with.
            if (voice.Active() && !voice.FadingOut() && slot->loop) StartNote(*slot);
            break;
        }
        case Command::Type::SetVolume: {
            slot->volume = command.value;
            Voice& voice = slot->voices[slot->current];
            if (voice.Active()) voice.SetGain(command.value, static_cast<int>(kVolumeRampSeconds * sampleRate_));
            break;
        }
        case Command::Type::SetLoop: {
            slot->loop = command.value != 0.0f;
            Voice& voice = slot->voices[slot->current];
            if (voice.Active() && !voice.FadingOut()) voice.SetLoop(slot->loop);
            break;
        }
        case Command::Type::SetOutput: slot->output = command.group; break;
        case Command::Type::SetEffectSetting: command.effect->SetSetting(command.setting, command.value); break;
        case Command::Type::SetGroupVolume: command.group->SetVolumeDecibels(command.value); break;
        case Command::Type::SetGroupPitch: command.group->SetPitchFactor(command.value); break;
        case Command::Type::AddMixer:
            if (mixerCount_ < kMaxMixers) mixers_[mixerCount_++] = command.mixer;
            break;
    }
}

void RenderGraph::KillAll() {
    for (int s = 0; s < maxSources_; ++s) {
        Slot& slot = slots_[s];
        for (Voice& voice : slot.voices) voice.Kill();
        slot.pending = false;
        Publish(slot);
    }
}

}  // namespace clavis::audio

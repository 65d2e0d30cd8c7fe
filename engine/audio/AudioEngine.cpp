/*
 * Keeps the owner thread's record of each source and turns changes to it into commands that the
 * render graph applies on the thread that renders. A setter looks up the source, updates its
 * record and calls Send, which pushes into the graph's queue or parks the command in a backlog. A
 * serial number per source lets IsPlaying tell whether the audio side has caught up. What the
 * graph may still be reading is not freed at once but retired, tagged with a command or block
 * count, and CollectGarbage, which has to be called again and again, frees it when that count has
 * passed.
 */
#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "engine/audio/ScopedDenormalsOff.h"
#include "engine/audio/StretchPlayback.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadRules.h"

namespace clavis::audio {

// Small or zero settings are raised to working minimums: one source, blocks of 16 frames, 64
// commands, 0.01 s of recording ring. A ring of 0 s at 48000 Hz thus gets a size of 480. The graph
// and sources_ get the same source count, so one index names the same slot on both sides.
AudioEngine::AudioEngine(Config config)
    : config_(config),
      graph_(std::max(1, config.maxSources), std::max(16, config.blockFrames), std::max(64, config.commandCapacity), config.limiter,
             static_cast<size_t>(std::max(0.01, config.recordingRingSeconds) * (config.sampleRate > 0 ? config.sampleRate : 48000))),
      sources_(static_cast<size_t>(std::max(1, config.maxSources))) {
    graph_.SetSampleRate(config.sampleRate > 0 ? config.sampleRate : 48000);
}

AudioEngine::~AudioEngine() {
    if (attached_) Log::Error("audio engine destroyed while a device is still attached; close the device first");
    // Clips outlive the engine in their owners; they must not report to it any more.
    for (auto& [raw, weak] : knownClips_) {
        // A clip that has since been given to another engine reports there and keeps its retirer.
        // Clips already freed lock to null and are skipped.
        if (std::shared_ptr<Clip> clip = weak.lock(); clip && clip->Retirer() == this) clip->SetRetirer(nullptr);
    }
}

// Hands a command to the audio side in the order of the calls. It does not wait for the audio
// thread and does not fail: a command that finds no room goes to the backlog.
void AudioEngine::Send(const Command& command) {
    CLAVIS_EXPECT_OWNER(owner_);
    // Every command counts in order, whether it went into the queue or waits in the
    // backlog: clips retired after it are freed once the audio thread applied it.
    ++sentCommands_;
    // The backlog has to be empty before a direct push, or this command would overtake older ones,
    // for example a Play overtaking the SetClip before it.
    if (FlushBacklog() && graph_.Push(command)) return;
    if (!RenderThreadRunning()) {
        // Nobody else consumes the queue now: take the waiting commands ourselves.
        graph_.ApplyCommands();
        if (FlushBacklog() && graph_.Push(command)) return;
    }
    // The audio thread has not taken commands for a long time (a stalled device).
    // Nothing is dropped: a lost SetClip would leave the audio thread reading a clip
    // that is freed here, and a lost Stop would leave a note sounding.
    backlog_.push_back(command);
    if (!backlogReported_) {
        backlogReported_ = true;
        Log::Warning("audio: the sound device has stopped taking changes; they wait until it runs again");
    }
}

// Moves waiting commands into the queue, oldest first, and stops at the first one that does not
// fit. True means the backlog is empty, and a later stall will be reported again.
bool AudioEngine::FlushBacklog() {
    while (!backlog_.empty()) {
        if (!graph_.Push(backlog_.front())) return false;
        backlog_.pop_front();
    }
    backlogReported_ = false;
    return true;
}

// Gives null for an id whose source is gone, even if its slot is in use again: an id with index 3
// and generation 1 no longer matches once slot 3 is at generation 2. The public methods rely on
// this to ignore stale ids.
AudioEngine::SourceInfo* AudioEngine::Find(SourceId id) {
    if (!id.Valid() || id.index >= sources_.size()) return nullptr;
    SourceInfo& info = sources_[id.index];
    return info.alive && info.generation == id.generation ? &info : nullptr;
}

const AudioEngine::SourceInfo* AudioEngine::Find(SourceId id) const {
    return const_cast<AudioEngine*>(this)->Find(id);
}

// Sends the serial as it stands, so a caller that changes the playing state raises it first.
void AudioEngine::SendSource(Command::Type type, SourceId id, SourceInfo& info) {
    Command command;
    command.type = type;
    command.source = id.index;
    command.serial = info.serial;
    Send(command);
}

// Takes the first free slot. With none free it logs a warning and returns a default id.
SourceId AudioEngine::CreateSource() {
    CLAVIS_EXPECT_OWNER(owner_);
    for (uint32_t i = 0; i < sources_.size(); ++i) {
        SourceInfo& info = sources_[i];
        if (info.alive) continue;
        // Generation 0 is skipped when the counter wraps: 4294967295 is followed by 1.
        const uint32_t generation = info.generation + 1 == 0 ? 1 : info.generation + 1;
        // The serial carries on from the slot's former source. Starting again from zero could let
        // a state published for that source pass for the new one's.
        const uint32_t serial = info.serial + 1;
        info = SourceInfo{};
        info.generation = generation;
        info.serial = serial;
        info.alive = true;
        SourceId id{i, generation};
        SendSource(Command::Type::ResetSource, id, info);
        return id;
    }
    Log::Warning("no free audio source (all " + std::to_string(sources_.size()) + " in use)");
    return {};
}

// Unpublishes the slot, resets it on the audio side, then retires what it used. The clip is
// retired after the reset was sent, so its tag covers that command and it outlives the audio
// side's use of it.
void AudioEngine::DestroySource(SourceId id) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info) return;
    ++info->serial;
    info->expectPlaying = false;
    bool published = false;
    for (auto& entry : publishedStarts_) {
        if (entry.slot != id.index) continue;
        entry.slot = InputStartTable::kNoSlot;
        published = true;
    }
    // Before the slot can be handed to another source.
    if (published) inputStarts_.Publish(inputStartsEnabled_, publishedStarts_, publishedByVelocity_);
    SendSource(Command::Type::ResetSource, id, *info);
    if (info->playbacks) UsePlaybacks(id, *info, false);
    info->alive = false;
    if (info->clip) RetireClip(std::move(info->clip));
    info->clip.reset();
}

bool AudioEngine::IsValid(SourceId id) const { return Find(id) != nullptr; }

// A null clip is allowed and leaves the source without one. Setting the clip it already has sends
// nothing and just asks for its data again.
void AudioEngine::SetClip(SourceId id, std::shared_ptr<Clip> clip) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info || info->clip == clip) {
        if (info && clip) clip->RequestData();
        return;
    }
    Command command;
    command.type = Command::Type::SetClip;
    command.source = id.index;
    command.clip = clip.get();
    // A note that does not repeat rings on with the PCM it started with, but from
    // now on the source is not playing its clip: it no longer counts as playing.
    if (!info->loop) {
        ++info->serial;
        info->expectPlaying = false;
    }
    // For a repeating source the serial is unchanged here, so it goes on counting as playing
    // across the change of clip.
    command.serial = info->serial;
    Send(command);
    // Has to follow Send: the retired clip is tagged with the count that includes the SetClip
    // replacing it.
    if (info->clip) RetireClip(std::move(info->clip));
    info->clip = std::move(clip);
    if (info->clip) {
        info->clip->SetRetirer(this);
        RememberClip(info->clip);
        info->clip->RequestData();
    }
}

// Changes the clip of a repeating source with a grid, in frames, for the audio side to switch on.
// Without a repeating source, a clip or a positive grid it acts as SetClip. The serial is not
// raised, so the source's playing state carries on.
void AudioEngine::SwitchClip(SourceId id, std::shared_ptr<Clip> clip, int gridFrames) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info || !info->loop || !clip || gridFrames <= 0) {
        SetClip(id, std::move(clip));
        return;
    }
    if (info->clip == clip) {
        clip->RequestData();
        return;
    }
    Command command;
    command.type = Command::Type::SwitchClip;
    command.source = id.index;
    command.clip = clip.get();
    command.setting = gridFrames;
    command.serial = info->serial;
    Send(command);
    if (info->clip) RetireClip(std::move(info->clip));
    info->clip = std::move(clip);
    info->clip->SetRetirer(this);
    RememberClip(info->clip);
    info->clip->RequestData();
}

std::shared_ptr<Clip> AudioEngine::GetClip(SourceId id) const {
    const SourceInfo* info = Find(id);
    return info ? info->clip : nullptr;
}

// Takes the time from the inputTime_ callback where one is set, else a default PlayTime.
void AudioEngine::Play(SourceId id) { Play(id, inputTime_ ? inputTime_() : PlayTime{}); }

void AudioEngine::Play(SourceId id, PlayTime time) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info) return;
    lastPlayTime_ = time;
    // From here until the audio side publishes this serial, IsPlaying answers from expectPlaying.
    ++info->serial;
    // A repeating source would wait for its PCM for ever; with none to come (a damaged
    // file, no SoundFont) it stops instead, and says it is not playing.
    const bool never = info->loop && info->clip && !info->clip->IsReady() && !info->clip->CanBeRendered();
    info->expectPlaying = !never;
    Command command;
    command.type = never ? Command::Type::Stop : Command::Type::Play;
    command.source = id.index;
    command.serial = info->serial;
    command.time = time;
    Send(command);
    if (info->clip) info->clip->RequestData(Clip::Need::Now);
}

// Builds the table from which the audio thread starts notes without the main thread. A code whose
// source is no longer valid, or that lies beyond byCode, keeps its default entry.
void AudioEngine::PublishInputStarts(bool enabled, std::span<const InputStart> byCode,
                                     std::span<const float> volumeByVelocity, std::optional<uint32_t> readAt,
                                     std::span<const float> toneByVelocity) {
    CLAVIS_EXPECT_OWNER(owner_);
    // readAt is the generation at which the caller read the state it now publishes. If that was 5
    // and the generation has since become 6, 5 is stored, and StartFromInput refuses until a newer
    // table is published.
    const uint32_t generation = readAt.value_or(InputStartsGeneration());
    std::array<InputStartTable::Entry, InputStartTable::kCodes> entries{};
    for (size_t code = 0; code < byCode.size() && code < entries.size(); ++code) {
        if (!Find(byCode[code].source)) continue;
        entries[code].slot = byCode[code].source.index;
        entries[code].volume = std::clamp(byCode[code].volume, 0.0f, 1.0f);
        entries[code].tone = std::isfinite(byCode[code].tone) ? std::max(byCode[code].tone, 0.0f) : 0.0f;
    }
    for (size_t velocity = 0; velocity < publishedByVelocity_.size(); ++velocity) {
        InputStartTable::Velocity& factors = publishedByVelocity_[velocity];
        // Velocities beyond the given spans get a volume factor of 1 and a tone of 0, so an empty
        // span leaves the volume as it is.
        factors.volume = velocity < volumeByVelocity.size() ? std::clamp(volumeByVelocity[velocity], 0.0f, 1.0f) : 1.0f;
        const float tone = velocity < toneByVelocity.size() ? toneByVelocity[velocity] : 0.0f;
        factors.tone = std::isfinite(tone) ? std::max(tone, 0.0f) : 0.0f;
    }
    inputStartsEnabled_ = enabled;
    // This copy lets DestroySource publish the table again with one source's slot taken out.
    publishedStarts_ = entries;
    inputStarts_.Publish(enabled, entries, publishedByVelocity_);
    // After the table: a start that sees this generation sees this table.
    publishedGeneration_.store(generation, std::memory_order_release);
}

// Runs on the rendering thread and reads published tables, not the owner's source records. False
// means that no note was started here.
bool AudioEngine::StartFromInput(int code, int velocity, uint32_t deviceFrame, int offset) {
    CLAVIS_EXPECT_AUDIO(renderer_);
    if (publishedGeneration_.load(std::memory_order_acquire) != inputStartsGeneration_.load(std::memory_order_acquire))
        return false;  // held back: the main thread's road plays the note
    std::optional<InputStartTable::Entry> entry = inputStarts_.Lookup(code, velocity);
    return entry && graph_.StartFromInput(entry->slot, entry->volume, ToneFraction(entry->tone), deviceFrame, offset);
}

void AudioEngine::Stop(SourceId id) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info) return;
    ++info->serial;
    info->expectPlaying = false;
    SendSource(Command::Type::Stop, id, *info);
}

// Values carry no serial, as they do not change whether a source plays.
void AudioEngine::SendValue(Command::Type type, SourceId id, float value) {
    Command command;
    command.type = type;
    command.source = id.index;
    command.value = value;
    Send(command);
}

void AudioEngine::SetVolume(SourceId id, float volume) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info) return;
    // The record keeps the value as given, while the audio side gets it limited to 0..1. After
    // SetVolume(1.5), Volume returns 1.5 and the graph is sent 1.0; NaN is sent as 0.
    info->volume = volume;
    SendValue(Command::Type::SetVolume, id, std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
}

void AudioEngine::SetTone(SourceId id, float cutoffHz) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info) return;
    // The record stays in Hz, and the graph gets a fraction of the sample rate. Negative, infinite
    // and NaN cutoffs become 0.
    info->tone = std::isfinite(cutoffHz) ? std::max(cutoffHz, 0.0f) : 0.0f;
    SendValue(Command::Type::SetTone, id, ToneFraction(info->tone));
}

float AudioEngine::Tone(SourceId id) const {
    const SourceInfo* info = Find(id);
    return info ? info->tone : 0.0f;
}

// Converts Hz to a share of the sample rate: 12000 Hz at 48000 Hz gives 0.25. Without a rate it
// gives 0 and avoids the division.
float AudioEngine::ToneFraction(float cutoffHz) const {
    const int rate = SampleRate();
    return rate > 0 ? cutoffHz / static_cast<float>(rate) : 0.0f;
}

float AudioEngine::Volume(SourceId id) const {
    const SourceInfo* info = Find(id);
    return info ? info->volume : 0.0f;
}

void AudioEngine::SetLoop(SourceId id, bool loop) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info) return;
    info->loop = loop;
    SendValue(Command::Type::SetLoop, id, loop ? 1.0f : 0.0f);
}

bool AudioEngine::Loop(SourceId id) const {
    const SourceInfo* info = Find(id);
    return info && info->loop;
}

bool AudioEngine::IsPlaying(SourceId id) const {
    CLAVIS_EXPECT_OWNER(owner_);
    const SourceInfo* info = Find(id);
    if (!info) return false;
    // One word holds both facts, the serial above and the playing bit lowest, so they cannot be
    // read out of step. For example, 15 means serial 7, playing.
    const uint64_t published = graph_.PublishedState(static_cast<int>(id.index));
    if ((published >> 1) != info->serial) return info->expectPlaying;  // not applied yet
    return (published & 1u) != 0;
}

SourcePosition AudioEngine::Position(SourceId id) const {
    if (!Find(id)) return {};
    return graph_.PositionOf(static_cast<int>(id.index));
}

// A null mixer takes the source out of any group. A mixer this engine does not own, or an unknown
// group name, returns false and changes nothing.
bool AudioEngine::SetOutput(SourceId id, Mixer* mixer, std::string_view groupName) {
    CLAVIS_EXPECT_OWNER(owner_);
    SourceInfo* info = Find(id);
    if (!info) return false;
    MixGroup* group = nullptr;
    if (mixer) {
        const bool ours = std::any_of(mixers_.begin(), mixers_.end(), [&](const auto& m) { return m.get() == mixer; });
        if (!ours) return false;
        group = mixer->FindGroup(groupName);
        if (!group) return false;
    }
    // Sent ahead of SetOutput, so the source has its playbacks by the time it is routed to a group
    // that stretches time.
    UsePlaybacks(id, *info, group && group->StretchesTime());
    Command command;
    command.type = Command::Type::SetOutput;
    command.source = id.index;
    command.group = group;
    Send(command);
    return true;
}

// Gives the source its pair of stretch playbacks or takes it away, and does nothing if it is
// already as asked. The pair is allocated here, so the audio thread merely receives a pointer,
// null when the pair is taken away.
void AudioEngine::UsePlaybacks(SourceId id, SourceInfo& info, bool stretch) {
    if (stretch == (info.playbacks != nullptr)) return;
    std::unique_ptr<PlaybackPair> pair;
    if (stretch) {
        pair = std::make_unique<PlaybackPair>();
        for (auto& playback : pair->playbacks) playback = std::make_unique<StretchPlayback>(graph_.SampleRate(), graph_.MaxBlock());
    }
    Command command;
    command.type = Command::Type::SetPlayback;
    command.source = id.index;
    command.playbacks = pair.get();
    Send(command);
    // The tag counts the SetPlayback just sent. The old pair stays alive until the graph has
    // applied it.
    if (info.playbacks) retiredPlaybacks_.push_back({std::move(info.playbacks), sentCommands_});
    info.playbacks = std::move(pair);
}

// Both playbacks of a pair are built with the same rate and block size, so the first one answers
// for the source. A source without a pair has no such delay.
int AudioEngine::PlaybackLatencyFrames(SourceId id) const {
    const SourceInfo* info = Find(id);
    if (!info || !info->playbacks) return 0;
    auto* stretch = dynamic_cast<const StretchPlayback*>(info->playbacks->playbacks[0].get());
    return stretch ? stretch->LatencyFrames() : 0;
}

Result<Mixer*> AudioEngine::LoadMixer(const std::string& path) {
    CLAVIS_EXPECT_OWNER(owner_);
    Result<MixerConfig> config = MixerConfig::LoadFile(path);
    if (!config) return config.AsStatus();
    Result<Mixer*> mixer = AddMixer(*config);
    if (!mixer) return Result<Mixer*>::Error(path + ": " + mixer.Message());
    return mixer;
}

// Names must be unique, as FindMixer returns the first match. The mixer is prepared for the
// current rate and block size before the graph hears of it, and mixers_ keeps ownership while the
// command carries a plain pointer.
Result<Mixer*> AudioEngine::AddMixer(const MixerConfig& config) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (FindMixer(config.name)) return Result<Mixer*>::Error("a mixer named \"" + config.name + "\" exists already");
    if (mixers_.size() >= RenderGraph::kMaxMixers) {
        return Result<Mixer*>::Error("too many mixers (at most " + std::to_string(RenderGraph::kMaxMixers) + ")");
    }
    Result<std::unique_ptr<Mixer>> created = Mixer::Create(config, *this, graph_.SampleRate(), graph_.MaxBlock());
    if (!created) return created.AsStatus();
    Mixer* mixer = created->get();
    mixers_.push_back(std::move(*created));
    Command command;
    command.type = Command::Type::AddMixer;
    command.mixer = mixer;
    Send(command);
    return mixer;
}

std::vector<Mixer*> AudioEngine::Mixers() const {
    std::vector<Mixer*> all;
    for (const auto& mixer : mixers_) all.push_back(mixer.get());
    return all;
}

Mixer* AudioEngine::FindMixer(std::string_view name) const {
    for (const auto& mixer : mixers_) {
        if (mixer->Name() == name) return mixer.get();
    }
    return nullptr;
}

void AudioEngine::Render(float* interleavedStereo, int frames, const RenderClock* clock) {
    CLAVIS_EXPECT_AUDIO(renderer_);
    AudioCallbackScope inCallback;
    ScopedDenormalsOff denormalsOff;
    graph_.RenderInterleaved(interleavedStereo, frames, clock);
}

void AudioEngine::RenderPlanar(float* left, float* right, int frames, const RenderClock* clock) {
    CLAVIS_EXPECT_AUDIO(renderer_);
    AudioCallbackScope inCallback;
    ScopedDenormalsOff denormalsOff;
    graph_.Render(left, right, frames, clock);
}

// Runs before the device's callback can, so this thread may apply commands and change the graph
// itself. The order matters: pending commands are taken and sounds ended before the rate changes,
// then mixers and playbacks are prepared for the new rate.
void AudioEngine::AttachDevice(int sampleRate, RenderThread thread) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (attached_) {
        Log::Warning("audio engine: a second device attached; the first one must be closed");
        DetachDevice();
    }
    while (!FlushBacklog()) graph_.ApplyCommands();
    // The loop above ends once the backlog has moved into the queue; this applies what is still
    // queued.
    graph_.ApplyCommands();
    graph_.KillAll();
    graph_.SetSampleRate(sampleRate > 0 ? sampleRate : config_.sampleRate);
    for (auto& mixer : mixers_) mixer->Prepare(graph_.SampleRate(), graph_.MaxBlock());
    for (SourceInfo& info : sources_) {
        if (!info.playbacks) continue;
        for (auto& playback : info.playbacks->playbacks)
            if (auto* stretch = dynamic_cast<StretchPlayback*>(playback.get())) stretch->Prepare(graph_.SampleRate(), graph_.MaxBlock());
    }
    attached_ = true;
    renderThread_ = thread;
    // The device's thread renders from now on (the caller's own, offline).
    renderer_.Release();
    CollectGarbage();
}

// Call it after the device's callback has stopped, because this thread now consumes the queue. A
// second call does nothing.
void AudioEngine::DetachDevice() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (!attached_) return;
    attached_ = false;
    // The device's thread has stopped; the caller renders while none is attached.
    renderer_.Release();
    // Makes room in the queue first. The loop then feeds in the backlog, and the last
    // ApplyCommands takes the remainder.
    graph_.ApplyCommands();
    while (!FlushBacklog()) graph_.ApplyCommands();
    graph_.ApplyCommands();
    graph_.KillAll();
    CollectGarbage();
}

void AudioEngine::Retire(std::shared_ptr<const ClipData> data) {
    CLAVIS_EXPECT_OWNER(owner_);
    if (!data) return;
    if (!attached_) return;  // nothing renders, so nothing can be reading it: freed here
    // Pairs with the fence at the start of every block (see RenderGraph::RenderBlock).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A block under way may have picked up the PCM already. Retired at a count of 40, it is kept
    // at least until 41 blocks are complete.
    retiredData_.push_back({std::move(data), graph_.CompletedBlocks()});
}

// The caller sends the command that replaces the clip first. If that was command 12, the clip is
// kept until the graph has applied 12.
void AudioEngine::RetireClip(std::shared_ptr<Clip> clip) {
    retiredClips_.push_back({std::move(clip), sentCommands_});
}

// Holds the clip weakly, so it does not prolong its life. A new clip at a freed clip's address
// replaces the old entry.
void AudioEngine::RememberClip(const std::shared_ptr<Clip>& clip) { knownClips_[clip.get()] = clip; }

// Frees retired clips and playbacks once the graph has applied the command that replaced them, and
// retired PCM once a block has completed since and nothing reads it.
void AudioEngine::CollectGarbage() {
    CLAVIS_EXPECT_OWNER(owner_);
    if (collecting_) return;
    collecting_ = true;
    if (!attached_) {
        // No device: play nothing, and take the commands so that the queue never fills.
        while (!FlushBacklog()) graph_.ApplyCommands();
        graph_.ApplyCommands();
        graph_.KillAll();
    } else {
        FlushBacklog();  // a device that stalled and runs again takes what waited
    }

    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Read before the scan for PCM in use. The other way round, a block could take up PCM after
    // the scan and complete before the count, and that PCM would be freed while it sounds.
    const uint64_t completed = graph_.CompletedBlocks();
    const uint64_t applied = graph_.AppliedCommands();
    // Without a render thread no block is ever half done when we get here.
    const bool blockInFlight = RenderThreadRunning();
    std::vector<const ClipData*> inUse;
    graph_.ForEachInUse([&](const ClipData* data) { inUse.push_back(data); });
    auto addInUse = [&](const PlaybackPair& pair) {
        for (const auto& playback : pair.playbacks) {
            std::array<const ClipData*, Playback::kMaxInUse> reading{};
            const int count = playback->InUseAll(reading);
            for (int k = 0; k < count; ++k)
                if (reading[static_cast<size_t>(k)]) inUse.push_back(reading[static_cast<size_t>(k)]);
        }
    };
    for (const SourceInfo& info : sources_)
        if (info.playbacks) addInUse(*info.playbacks);
    // Retired playbacks are scanned too, as the audio thread may run them until it applies their
    // replacement.
    for (const RetiredPlaybacks& retired : retiredPlaybacks_) addInUse(*retired.playbacks);
    // The binary search below needs the pointers sorted.
    std::sort(inUse.begin(), inUse.end());

    // Items are moved here and destroyed on return, not inside the loops. Freeing a clip can add
    // to retiredData_, which would upset a loop still walking it.
    std::vector<RetiredData> freeData;
    std::vector<RetiredClip> freeClips;
    std::vector<RetiredPlaybacks> freePlaybacks;
    {
        auto keep = std::remove_if(retiredData_.begin(), retiredData_.end(), [&](RetiredData& item) {
            // Without a render thread the block count may stand still, so it is not waited for;
            // the in-use check still applies.
            const bool seen = !blockInFlight || completed > item.block;
            if (!seen || std::binary_search(inUse.begin(), inUse.end(), item.data.get())) return false;
            freeData.push_back(std::move(item));
            return true;
        });
        retiredData_.erase(keep, retiredData_.end());
        auto keepClips = std::remove_if(retiredClips_.begin(), retiredClips_.end(), [&](RetiredClip& item) {
            if (applied < item.command) return false;
            freeClips.push_back(std::move(item));
            return true;
        });
        retiredClips_.erase(keepClips, retiredClips_.end());
        auto keepPlaybacks = std::remove_if(retiredPlaybacks_.begin(), retiredPlaybacks_.end(), [&](RetiredPlaybacks& item) {
            if (applied < item.command) return false;
            freePlaybacks.push_back(std::move(item));
            return true;
        });
        retiredPlaybacks_.erase(keepPlaybacks, retiredPlaybacks_.end());
    }
    for (auto it = knownClips_.begin(); it != knownClips_.end();) {
        it = it->second.expired() ? knownClips_.erase(it) : std::next(it);
    }
    // Cleared before the local lists are destroyed. PCM that a freed clip retires then waits for a
    // later call.
    collecting_ = false;
    // freeData and freeClips go here; a clip freed now may retire its PCM into retiredData_.
}

}  // namespace clavis::audio

/*
 * Keeps every setting in the source's own fields and passes it on to a voice in the audio engine
 * while there is one. Setters called before Awake only store; Awake obtains the voice, replays the
 * stored values onto it and starts it last. A null engine_ marks a source without a voice, and the
 * methods test it before they use id_. In that state a plain flag answers whether the source is
 * playing.
 */
#include "engine/audio/scene/AudioSource.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/scene/AudioFieldCodecs.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace clavis::audio {

// Most properties go through the setters, so a value changed at run time also reaches the voice.
// playOnAwake is a plain field because only Awake reads it: a later change starts nothing.
void AudioSource::Register(TypeRegistry& registry) {
    registry.Register<AudioSource>("AudioSource")
        .Property<std::shared_ptr<Clip>>("clip", [](const AudioSource& s) { return s.clip_; },
                                         [](AudioSource& s, const std::shared_ptr<Clip>& clip) { s.SetClip(clip); })
        .Property<float>("volume", [](const AudioSource& s) { return s.volume_; }, [](AudioSource& s, const float& v) { s.SetVolume(v); })
        .Property<bool>("loop", [](const AudioSource& s) { return s.loop_; }, [](AudioSource& s, const bool& v) { s.SetLoop(v); })
        .Field("playOnAwake", &AudioSource::playOnAwake_)
        .Property<std::string>("output", [](const AudioSource& s) { return s.output_; },
                               [](AudioSource& s, const std::string& v) { s.SetOutput(v); })
        .ReadOnly<bool>("playing", [](const AudioSource& s) { return s.IsPlaying(); });
}

AudioSource::~AudioSource() {
    // Frees the voice of a source that never got OnDestroy. After OnDestroy engine_ is null, so
    // the voice is not given back twice.
    if (engine_) engine_->DestroySource(id_);
}

AudioEngine* AudioSource::Engine() const { return engine_; }

void AudioSource::Awake() {
    engine_ = GetScene().Service<AudioEngine>();
    if (!engine_) return;
    id_ = engine_->CreateSource();
    if (!id_.Valid()) {
        // With no voice left the source falls back to the state without an engine: engine_ must be
        // null again, or the setters would use an invalid id_.
        Log::Warning("no free audio source for " + Owner().Path());
        engine_ = nullptr;
        return;
    }
    // The settings go in before Play, so that the first note already starts with them.
    engine_->SetVolume(id_, volume_);
    engine_->SetLoop(id_, loop_);
    if (tone_ > 0.0f) engine_->SetTone(id_, tone_);
    if (clip_) engine_->SetClip(id_, clip_);
    ApplyOutput();
    if (playOnAwake_) Play();
}

void AudioSource::OnDestroy() {
    if (engine_) engine_->DestroySource(id_);
    engine_ = nullptr;
    id_ = {};
}

void AudioSource::SetClip(std::shared_ptr<Clip> clip) {
    clip_ = std::move(clip);
    // A playing source that repeats switches to the new clip at once: like a Play,
    // that asks for its PCM first (headless runs wait for it).
    if (clip_ && engine_ && loop_ && engine_->IsPlaying(id_))
        if (auto* library = GetScene().Service<ClipLibrary>()) library->BeforePlay(*clip_);
    if (engine_) engine_->SetClip(id_, clip_);
}

void AudioSource::SwitchClip(std::shared_ptr<Clip> clip, int gridFrames) {
    clip_ = std::move(clip);
    if (engine_) engine_->SwitchClip(id_, clip_, gridFrames);
}

void AudioSource::SetVolume(float volume) {
    volume_ = volume;
    if (engine_) engine_->SetVolume(id_, volume);
}

void AudioSource::SetTone(float cutoffHz) {
    tone_ = cutoffHz;
    if (engine_) engine_->SetTone(id_, cutoffHz);
}

void AudioSource::SetLoop(bool loop) {
    loop_ = loop;
    if (engine_) engine_->SetLoop(id_, loop);
}

void AudioSource::SetOutput(const std::string& output) {
    output_ = output;
    ApplyOutput();
}

void AudioSource::ApplyOutput() {
    if (!engine_) return;
    // The first slash splits the name: "InstrumentMixer/Keys" gives that mixer and group "Keys",
    // "InstrumentMixer" gives an empty group, and "A/B/C" gives mixer A with group "B/C". An empty
    // output passes a null mixer without a warning.
    std::string mixerName = output_.substr(0, output_.find('/'));
    std::string group = output_.find('/') == std::string::npos ? std::string() : output_.substr(output_.find('/') + 1);
    Mixer* mixer = mixerName.empty() ? nullptr : engine_->FindMixer(mixerName);
    if (!mixerName.empty() && !mixer) Log::Warning(Owner().Path() + ": no mixer \"" + mixerName + "\"; the source plays to the master output");
    if (!engine_->SetOutput(id_, mixer, group)) Log::Warning(Owner().Path() + ": no group \"" + group + "\" in " + mixerName);
}

void AudioSource::Play() { Play(PlayTime{}); }

void AudioSource::Play(PlayTime time) {
    if (clip_) {
        // The request comes before BeforePlay, which may block in headless runs: the data must be
        // asked for before anything waits for it.
        clip_->RequestData(Clip::Need::Now);  // not rendered yet: this note goes first
        if (auto* library = GetScene().Service<ClipLibrary>()) library->BeforePlay(*clip_);
    }
    // Without an engine nothing ends a note, so the flag stays set until Stop, also for a source
    // that does not loop.
    if (!engine_)
        playedWithoutEngine_ = true;
    else if (time.Valid())
        engine_->Play(id_, time);
    else
        engine_->Play(id_);  // at the input event being handled, if any
}

SourcePosition AudioSource::Position() const { return engine_ ? engine_->Position(id_) : SourcePosition{}; }

void AudioSource::Stop() {
    if (engine_)
        engine_->Stop(id_);
    else
        playedWithoutEngine_ = false;
}

bool AudioSource::IsPlaying() const { return engine_ ? engine_->IsPlaying(id_) : playedWithoutEngine_; }

}  // namespace clavis::audio

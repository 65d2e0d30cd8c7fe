#pragma once
#include <memory>
#include <string>

#include "engine/audio/Clip.h"
#include "engine/audio/PlayTime.h"
#include "engine/audio/SourceId.h"
#include "engine/audio/SourcePosition.h"
#include "engine/core/Component.h"

namespace clavis {
class TypeRegistry;
}

namespace clavis::audio {

class AudioEngine;
class ClipLibrary;
class Mixer;

// A scene object's voice: a sample, a volume from 0 to 1, a loop flag, play from
// the beginning (a playing source restarts) and stop, and the mixer it sounds
// through ("output": "InstrumentMixer" or "InstrumentMixer/GroupName").
// The values read back are the values written; the sound follows at the next
// audio block. Without an audio engine (tests of logic alone) it keeps the state only.
class AudioSource : public Component {
public:
    static void Register(TypeRegistry& registry);
    ~AudioSource() override;

    void Awake() override;
    void OnDestroy() override;

    const std::shared_ptr<Clip>& GetClip() const { return clip_; }
    void SetClip(std::shared_ptr<Clip> clip);
    // A playing repeating source moves on to `clip` at its next multiple of
    // `gridFrames` clip frames, where it is, without a restart (AudioEngine::SwitchClip).
    void SwitchClip(std::shared_ptr<Clip> clip, int gridFrames);
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    // The low-pass cutoff in Hz of the notes it plays from now on (0: none); see
    // AudioEngine::SetTone.
    float Tone() const { return tone_; }
    void SetTone(float cutoffHz);
    bool Loop() const { return loop_; }
    void SetLoop(bool loop);
    const std::string& Output() const { return output_; }
    void SetOutput(const std::string& output);

    void Play();
    // At `time` (a frame of the output stream planned ahead, see PlayTime).
    void Play(PlayTime time);
    void Stop();
    bool IsPlaying() const;
    // Where the playing note is (AudioEngine::Position); not playing without an engine.
    SourcePosition Position() const;

    SourceId Id() const { return id_; }

private:
    AudioEngine* Engine() const;
    void ApplyOutput();

    std::shared_ptr<Clip> clip_;
    float volume_ = 1.0f;
    float tone_ = 0.0f;
    bool loop_ = false;
    bool playOnAwake_ = false;
    std::string output_;
    SourceId id_;
    AudioEngine* engine_ = nullptr;
    bool playedWithoutEngine_ = false;
};

}  // namespace clavis::audio

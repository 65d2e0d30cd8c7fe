#pragma once
#include <cstdint>

#include "engine/audio/PlayTime.h"

namespace clavis::audio {

class Clip;
class Effect;
class Mixer;
class MixGroup;
struct PlaybackPair;

// One change sent from the main thread to the audio thread, applied at the start
// of the next block. Plain data only: pointers name objects that the main thread
// keeps alive until the audio thread can no longer see them.
struct Command {
    enum class Type : uint8_t {
        ResetSource,       // source, serial: silence the slot and forget its settings
        Play,              // source, serial, time (Clock::None: at the start of the block)
        Stop,              // source, serial
        SetClip,           // source, clip (may be null)
        SetVolume,         // source, value 0..1
        SetLoop,           // source, value != 0
        SetTone,           // source, value: the low-pass cutoff of the notes it starts next, a fraction of the rate (0: none)
        SetPlayback,       // source, playbacks (null: the slot's own resampling voices)
        SwitchClip,        // source, serial, clip, setting: grid in clip frames (see AudioEngine::SwitchClip)
        SetOutput,         // source, group (null: master); the last command for a source
        SetEffectSetting,  // effect, setting, value
        SetGroupVolume,    // group, value in dB
        SetGroupPitch,     // group, value (factor)
        SetGroupTempo,     // group, value (factor)
        AddMixer,          // mixer
    };

    Type type = Type::Play;
    uint32_t source = 0;
    uint32_t serial = 0;
    int setting = 0;
    float value = 0.0f;
    Clip* clip = nullptr;
    MixGroup* group = nullptr;
    Effect* effect = nullptr;
    Mixer* mixer = nullptr;
    PlaybackPair* playbacks = nullptr;
    PlayTime time;
};

}  // namespace clavis::audio

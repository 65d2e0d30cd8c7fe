#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Result.h"

namespace clavis::audio {

// A mixer as written in its JSON file (assets/mixers/*.json):
//
//   { "name": "InstrumentMixer",
//     "groups": [ { "name": "Keys", "parent": "Master", "volumeDb": 0, "pitch": 1,
//                   "effects": [ { "name": "Echo", "type": "delay",
//                                  "settings": { "timeMs": 350, "wet": 0 } } ] },
//                 { "name": "Master" },
//                 { "name": "Loops", "playback": "stretch" } ],
//     "parameters": [ { "name": "InstrumentDelay", "group": "Keys", "effect": "Echo",
//                       "setting": "wet", "start": 0 },
//                     { "name": "PitchShifter", "group": "Keys", "setting": "pitch", "start": 1 },
//                     { "name": "Tempo", "group": "Loops", "setting": "tempo", "reference": 100,
//                       "start": 100 },
//                     { "name": "Note", "start": 100 } ] }
//
// A parameter without "effect" drives its group's "volume" (dB), "pitch" (factor) or
// "tempo" (the value divided by "reference", default 1: a factor); one without
// "group" is only stored. A group with "playback": "stretch" gives the sources routed
// to it a time-stretching playback that follows the tempo ("resample", the default:
// the plain resampling voices). Keys named "note" are ignored anywhere.
// Parsing checks the shape of the file; Mixer::Create checks that the names meet.
struct MixerConfig {
    struct EffectConfig {
        std::string name;
        std::string type;
        std::vector<std::pair<std::string, float>> settings;
    };
    struct GroupConfig {
        std::string name;
        std::string parent;  // empty: feeds the master output
        float volumeDb = 0.0f;
        float pitch = 1.0f;
        std::vector<EffectConfig> effects;
        bool stretch = false;
    };
    struct ParameterConfig {
        std::string name;
        std::string group;
        std::string effect;
        std::string setting;
        float start = 0.0f;
        float reference = 1.0f;
    };

    std::string name;
    std::vector<GroupConfig> groups;
    std::vector<ParameterConfig> parameters;

    // `origin` names the text in error messages (usually the file path).
    static Result<MixerConfig> Parse(std::string_view json, std::string_view origin);
    static Result<MixerConfig> LoadFile(const std::string& path);
};

}  // namespace clavis::audio

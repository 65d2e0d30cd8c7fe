#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Command.h"
#include "engine/audio/CommandSink.h"
#include "engine/audio/MixGroup.h"
#include "engine/audio/MixerConfig.h"
#include "engine/core/Result.h"

namespace clavis::audio {

// A mixer built from a configuration: groups with effect chains, and named float
// parameters that drive one effect setting, a group's volume (dB), pitch factor or
// tempo (value / reference, such as beats per minute over a native tempo), or are
// only stored. Made and owned by AudioEngine.
//
// Thread rules: Name, SetFloat, GetFloat, ParameterNames, GroupNames and FindGroup
// are main-thread calls; SetFloat reaches the sound through the engine's command
// queue at the start of the next block. BeginBlock and Finish are the audio thread's.
class Mixer {
public:
    // Checks the configuration against the effects it names, builds every group and
    // effect prepared for `sampleRate`/`maxBlock`, with the parameters' starting values in force.
    static Result<std::unique_ptr<Mixer>> Create(const MixerConfig& config, CommandSink& sink, int sampleRate,
                                                 int maxBlock);

    const std::string& Name() const { return name_; }

    // False (and nothing changes) for an unknown name or a NaN value.
    bool SetFloat(std::string_view name, float value);
    // The last value written, or the starting value of the configuration.
    std::optional<float> GetFloat(std::string_view name) const;
    std::vector<std::string> ParameterNames() const;

    std::vector<std::string> GroupNames() const;
    // An empty name gives the first group of the configuration (the mixer's input).
    MixGroup* FindGroup(std::string_view name) const;

    // Main thread while no device renders: re-prepares every group for a new rate.
    void Prepare(int sampleRate, int maxBlock);

    // Audio thread.
    void BeginBlock(int frames);
    void Finish(float* masterLeft, float* masterRight, int frames);
    // Between these, blocks show what the mixer would give next (see Effect's peeking).
    void BeginPeek();
    void EndPeek();

private:
    struct Parameter {
        std::string name;
        enum class Target { Stored, Volume, Pitch, Tempo, Effect } target = Target::Stored;
        MixGroup* group = nullptr;
        Effect* effect = nullptr;
        int setting = -1;
        float value = 0.0f;
        float reference = 1.0f;  // a tempo factor is value / reference
    };

    Mixer(std::string name, CommandSink& sink) : name_(std::move(name)), sink_(sink) {}
    static void ApplyDirect(const Parameter& parameter);
    Command MakeCommand(const Parameter& parameter) const;

    std::string name_;
    CommandSink& sink_;
    std::vector<std::unique_ptr<MixGroup>> groups_;  // in configuration order
    std::vector<MixGroup*> order_;                   // every group after all groups below it
    std::vector<Parameter> parameters_;
};

}  // namespace clavis::audio

/*
 * Turns a configuration into a tree of groups and a list of named parameters, then runs the tree
 * block by block. Create makes groups and effects first, links parents, sorts the groups for
 * mixing, binds the parameters and prepares everything last; any error ends it with a message
 * naming the culprit. After that SetFloat keeps the new value here and sends a command for the
 * bound group or effect, so the two sides share no parameter value. For each block, BeginBlock
 * must run over the groups before Finish does.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace clavis::audio {

namespace {

Status Fail(const MixerConfig& config, const std::string& message) {
    return Status::Error("mixer \"" + config.name + "\": " + message);
}

}  // namespace

Result<std::unique_ptr<Mixer>> Mixer::Create(const MixerConfig& config, CommandSink& sink, int sampleRate,
                                             int maxBlock) {
    // The constructor is private, out of reach of make_unique. Holding the mixer here from the
    // start means that each early return frees whatever was built so far.
    std::unique_ptr<Mixer> mixer(new Mixer(config.name, sink));
    if (config.groups.empty()) return Fail(config, "has no groups");

    for (const MixerConfig::GroupConfig& groupConfig : config.groups) {
        // An empty name after the first group fails here too, because FindGroup answers it with
        // the first group.
        if (mixer->FindGroup(groupConfig.name)) return Fail(config, "group \"" + groupConfig.name + "\" appears twice");
        auto group = std::make_unique<MixGroup>(groupConfig.name);
        group->SetVolumeDecibels(groupConfig.volumeDb);
        group->SetPitchFactor(groupConfig.pitch);
        group->SetStretchesTime(groupConfig.stretch);
        for (const MixerConfig::EffectConfig& effectConfig : groupConfig.effects) {
            std::unique_ptr<Effect> effect = Effect::Create(effectConfig.type);
            if (!effect) {
                return Fail(config, "effect \"" + effectConfig.name + "\" has unknown type \"" + effectConfig.type +
                                        "\" (known: reverb, delay, flanger)");
            }
            if (group->FindEffect(effectConfig.name)) {
                return Fail(config, "effect \"" + effectConfig.name + "\" appears twice in group \"" +
                                        groupConfig.name + "\"");
            }
            for (const auto& [setting, value] : effectConfig.settings) {
                const int index = effect->SettingIndex(setting);
                if (index < 0) {
                    return Fail(config, "effect \"" + effectConfig.name + "\" (" + effectConfig.type +
                                            ") has no setting \"" + setting + "\"");
                }
                effect->SetSetting(index, value);
            }
            group->AddEffect(effectConfig.name, std::move(effect));
        }
        mixer->groups_.push_back(std::move(group));
    }

    // Parents, and an order in which every group comes after all groups that feed it.
    std::vector<int> depth(config.groups.size(), 0);
    // Parents are linked in a second pass, so a group may name one that is listed after it. An
    // empty parent has to be skipped before the lookup, or FindGroup would make the first group
    // its parent.
    for (size_t i = 0; i < config.groups.size(); ++i) {
        const std::string& parentName = config.groups[i].parent;
        if (parentName.empty()) continue;
        MixGroup* parent = mixer->FindGroup(parentName);
        if (!parent) {
            return Fail(config, "group \"" + config.groups[i].name + "\" names unknown parent \"" + parentName + "\"");
        }
        mixer->groups_[i]->SetParent(parent);
    }
    // Without a loop, a group among n has at most n - 1 groups above it, so more than n steps
    // prove one. With two groups that are each other's parent, the third step exceeds 2 and fails.
    // This must be settled before the first block, since MixGroup::BeginBlock follows the parents
    // with no limit. The step count is kept as the group's depth.
    for (size_t i = 0; i < mixer->groups_.size(); ++i) {
        int steps = 0;
        for (MixGroup* group = mixer->groups_[i]->Parent(); group; group = group->Parent()) {
            if (++steps > static_cast<int>(mixer->groups_.size())) {
                return Fail(config, "the parents of group \"" + mixer->groups_[i]->Name() + "\" form a loop");
            }
        }
        depth[i] = steps;
    }
    for (auto& group : mixer->groups_) mixer->order_.push_back(group.get());
    // Deepest first: with drums under music under master, the depths 2, 1 and 0 give the order
    // drums, music, master. Groups of equal depth keep their configuration order.
    std::stable_sort(mixer->order_.begin(), mixer->order_.end(), [&](MixGroup* a, MixGroup* b) {
        auto depthOf = [&](MixGroup* g) {
            for (size_t i = 0; i < mixer->groups_.size(); ++i) {
                if (mixer->groups_[i].get() == g) return depth[i];
            }
            return 0;
        };
        return depthOf(a) > depthOf(b);
    });

    for (const MixerConfig::ParameterConfig& parameterConfig : config.parameters) {
        const std::string where = "parameter \"" + parameterConfig.name + "\"";
        for (const Parameter& existing : mixer->parameters_) {
            if (existing.name == parameterConfig.name) return Fail(config, where + " appears twice");
        }
        Parameter parameter;
        parameter.name = parameterConfig.name;
        parameter.value = parameterConfig.start;
        // Without a group the parameter stays Stored: its value can be written and read but drives
        // nothing, and its effect and setting names are not checked.
        if (!parameterConfig.group.empty()) {
            parameter.group = mixer->FindGroup(parameterConfig.group);
            if (!parameter.group) return Fail(config, where + " names unknown group \"" + parameterConfig.group + "\"");
            if (parameterConfig.effect.empty()) {
                if (parameterConfig.setting == "volume") {
                    parameter.target = Parameter::Target::Volume;
                } else if (parameterConfig.setting == "pitch") {
                    parameter.target = Parameter::Target::Pitch;
                } else if (parameterConfig.setting == "tempo") {
                    parameter.target = Parameter::Target::Tempo;
                    parameter.reference = parameterConfig.reference;
                } else {
                    return Fail(config, where + ": a group has only the settings \"volume\", \"pitch\" and \"tempo\", not \"" +
                                            parameterConfig.setting + "\"");
                }
            } else {
                // The pointer stays good for the mixer's life: the group owns the effect through a
                // unique_ptr, so growth of its stage list does not move the effect.
                parameter.effect = parameter.group->FindEffect(parameterConfig.effect);
                if (!parameter.effect) {
                    return Fail(config, where + " names unknown effect \"" + parameterConfig.effect + "\" in group \"" +
                                            parameterConfig.group + "\"");
                }
                parameter.setting = parameter.effect->SettingIndex(parameterConfig.setting);
                if (parameter.setting < 0) {
                    return Fail(config, where + ": effect \"" + parameterConfig.effect + "\" has no setting \"" +
                                            parameterConfig.setting + "\"");
                }
                parameter.target = Parameter::Target::Effect;
            }
        }
        // Set directly, not through the sink, as nothing renders this mixer yet. A starting value
        // replaces what the group or effect configuration gave, and of two parameters on one
        // target the later wins.
        ApplyDirect(parameter);
        mixer->parameters_.push_back(std::move(parameter));
    }

    // Comes after the starting values, so that the Snap in MixGroup::Prepare puts the volumes in
    // force without a ramp.
    mixer->Prepare(sampleRate, maxBlock);
    return mixer;
}

void Mixer::ApplyDirect(const Parameter& parameter) {
    switch (parameter.target) {
        case Parameter::Target::Stored: break;
        case Parameter::Target::Volume: parameter.group->SetVolumeDecibels(parameter.value); break;
        case Parameter::Target::Pitch: parameter.group->SetPitchFactor(parameter.value); break;
        case Parameter::Target::Tempo: parameter.group->SetTempoFactor(parameter.value / parameter.reference); break;
        case Parameter::Target::Effect: parameter.effect->SetSetting(parameter.setting, parameter.value); break;
    }
}

// A tempo is divided by its reference here, so the command carries the factor itself: 90 over a
// reference of 120 is sent as 0.75. The default case serves effect settings only, because SetFloat
// sends nothing for a Stored parameter.
Command Mixer::MakeCommand(const Parameter& parameter) const {
    Command command;
    command.value = parameter.value;
    command.group = parameter.group;
    switch (parameter.target) {
        case Parameter::Target::Volume: command.type = Command::Type::SetGroupVolume; break;
        case Parameter::Target::Pitch: command.type = Command::Type::SetGroupPitch; break;
        case Parameter::Target::Tempo:
            command.type = Command::Type::SetGroupTempo;
            command.value = parameter.value / parameter.reference;
            break;
        default:
            command.type = Command::Type::SetEffectSetting;
            command.effect = parameter.effect;
            command.setting = parameter.setting;
            break;
    }
    return command;
}

bool Mixer::SetFloat(std::string_view name, float value) {
    if (std::isnan(value)) return false;
    for (Parameter& parameter : parameters_) {
        if (parameter.name != name) continue;
        // Kept as given, before any limit the group applies: GetFloat returns 10 for a pitch set
        // to 10, though SetPitchFactor stops at 4.
        parameter.value = value;
        if (parameter.target != Parameter::Target::Stored) sink_.Send(MakeCommand(parameter));
        return true;
    }
    return false;
}

std::optional<float> Mixer::GetFloat(std::string_view name) const {
    for (const Parameter& parameter : parameters_) {
        if (parameter.name == name) return parameter.value;
    }
    return std::nullopt;
}

std::vector<std::string> Mixer::ParameterNames() const {
    std::vector<std::string> names;
    for (const Parameter& parameter : parameters_) names.push_back(parameter.name);
    return names;
}

std::vector<std::string> Mixer::GroupNames() const {
    std::vector<std::string> names;
    for (const auto& group : groups_) names.push_back(group->Name());
    return names;
}

MixGroup* Mixer::FindGroup(std::string_view name) const {
    // Create already searches while the list is still empty, for its first duplicate check, so
    // front() needs this guard.
    if (name.empty()) return groups_.empty() ? nullptr : groups_.front().get();
    for (const auto& group : groups_) {
        if (group->Name() == name) return group.get();
    }
    return nullptr;
}

void Mixer::Prepare(int sampleRate, int maxBlock) {
    for (auto& group : groups_) group->Prepare(sampleRate, maxBlock);
}

// Every buffer has to be cleared before the first Finish. Clearing a parent later would wipe out
// what its children had added to it.
void Mixer::BeginBlock(int frames) {
    for (MixGroup* group : order_) group->BeginBlock(frames);
}

// A group's children have all added their sound by the time its own effects run; in another order,
// a child's sound would miss its parent's mix for this block.
void Mixer::Finish(float* masterLeft, float* masterRight, int frames) {
    for (MixGroup* group : order_) group->Finish(masterLeft, masterRight, frames);
}

// Peeks do not nest: each group keeps a single saved volume ramp, and a second BeginPeek before
// EndPeek would overwrite it with the peeked one.
void Mixer::BeginPeek() {
    for (MixGroup* group : order_) group->BeginPeek();
}

void Mixer::EndPeek() {
    for (MixGroup* group : order_) group->EndPeek();
}

}  // namespace clavis::audio

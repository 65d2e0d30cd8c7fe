/*
 * Turns mixer JSON into a MixerConfig, checking shape and value types but not whether a parent,
 * group or effect that is named exists. LoadFile reads the text and hands it to Parse, which walks
 * the top level and passes each array element to ParseGroup or ParseParameter; ParseGroup does the
 * same with ParseEffect. These share small readers that fill a field in place or return an error
 * naming the origin and the JSON path. The first error ends the whole parse, and the half-filled
 * config is dropped with it.
 */
#include "engine/audio/MixerConfig.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/TextFile.h"

namespace clavis::audio {

namespace {

// 16 * 1,048,576 = 16,777,216 bytes; the limit LoadFile hands to ReadTextFile.
constexpr size_t kMaxMixerFileBytes = size_t{16} << 20;

using Json = nlohmann::json;

// Gives messages a common prefix, for example "keys.json: groups[0].effects[1]".
std::string Where(std::string_view origin, const std::string& path) {
    return std::string(origin) + ": " + path;
}

// An absent optional key leaves `out` as the caller had it. A present but empty string is an error
// even when optional, so callers can take an empty field to mean that the key was absent.
Status ReadString(const Json& object, const char* key, bool required, std::string& out,
                  std::string_view origin, const std::string& path) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (required) return Status::Error(Where(origin, path) + ": missing \"" + key + "\"");
        return {};
    }
    // The type test must come first: get_ref throws when the value is not a string.
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
        return Status::Error(Where(origin, path + "." + key) + ": expected a non-empty string");
    }
    out = it->get<std::string>();
    return {};
}

// An absent key is no error and keeps the default already in `out`; a caller that needs the key
// has to check for it itself.
Status ReadNumber(const Json& object, const char* key, float& out, std::string_view origin,
                  const std::string& path) {
    auto it = object.find(key);
    if (it == object.end()) return {};
    if (!it->is_number()) return Status::Error(Where(origin, path + "." + key) + ": expected a number");
    out = it->get<float>();
    // A number may be finite as JSON yet too large for a float: 1e39 becomes infinity here and is
    // refused.
    if (!std::isfinite(out)) return Status::Error(Where(origin, path + "." + key) + ": number out of range");
    return {};
}

// Refusing unknown keys turns a misspelling such as "volumeDB" into an error; otherwise the field
// would quietly keep its default.
Status CheckKeys(const Json& object, std::initializer_list<const char*> allowed, std::string_view origin,
                 const std::string& path) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "note") continue;
        bool known = false;
        for (const char* key : allowed) known = known || it.key() == key;
        if (!known) return Status::Error(Where(origin, path) + ": unknown key \"" + it.key() + "\"");
    }
    return {};
}

Status ParseEffect(const Json& json, MixerConfig::EffectConfig& effect, std::string_view origin,
                   const std::string& path) {
    if (!json.is_object()) return Status::Error(Where(origin, path) + ": expected an object");
    if (Status s = CheckKeys(json, {"name", "type", "settings"}, origin, path); !s) return s;
    if (Status s = ReadString(json, "name", true, effect.name, origin, path); !s) return s;
    if (Status s = ReadString(json, "type", true, effect.type, origin, path); !s) return s;
    auto settings = json.find("settings");
    if (settings == json.end()) return {};
    if (!settings->is_object()) return Status::Error(Where(origin, path + ".settings") + ": expected an object");
    // Setting names are free here, so CheckKeys is not used and "note" has to be skipped by hand.
    // nlohmann::json keeps object keys sorted, so settings are appended in key order, not file
    // order: "wet" written before "timeMs" still comes after it.
    for (auto it = settings->begin(); it != settings->end(); ++it) {
        if (it.key() == "note") continue;
        float value = 0.0f;
        if (Status s = ReadNumber(*settings, it.key().c_str(), value, origin, path + ".settings"); !s) return s;
        effect.settings.emplace_back(it.key(), value);
    }
    return {};
}

Status ParseGroup(const Json& json, MixerConfig::GroupConfig& group, std::string_view origin,
                  const std::string& path) {
    if (!json.is_object()) return Status::Error(Where(origin, path) + ": expected an object");
    if (Status s = CheckKeys(json, {"name", "parent", "volumeDb", "pitch", "playback", "effects"}, origin, path); !s) return s;
    if (Status s = ReadString(json, "name", true, group.name, origin, path); !s) return s;
    if (Status s = ReadString(json, "parent", false, group.parent, origin, path); !s) return s;
    std::string playback;
    if (Status s = ReadString(json, "playback", false, playback, origin, path); !s) return s;
    // Empty can only mean that the key was absent, which counts as "resample" and leaves `stretch`
    // false.
    if (!playback.empty() && playback != "resample" && playback != "stretch")
        return Status::Error(Where(origin, path) + ": \"playback\" is \"resample\" or \"stretch\", not \"" + playback + "\"");
    group.stretch = playback == "stretch";
    if (Status s = ReadNumber(json, "volumeDb", group.volumeDb, origin, path); !s) return s;
    if (Status s = ReadNumber(json, "pitch", group.pitch, origin, path); !s) return s;
    auto effects = json.find("effects");
    if (effects == json.end()) return {};
    if (!effects->is_array()) return Status::Error(Where(origin, path + ".effects") + ": expected an array");
    // Effects keep their array order, and the index goes into the path so that an error points at
    // the exact element.
    for (size_t i = 0; i < effects->size(); ++i) {
        MixerConfig::EffectConfig effect;
        if (Status s = ParseEffect((*effects)[i], effect, origin, path + ".effects[" + std::to_string(i) + "]"); !s) {
            return s;
        }
        group.effects.push_back(std::move(effect));
    }
    return {};
}

Status ParseParameter(const Json& json, MixerConfig::ParameterConfig& parameter, std::string_view origin,
                      const std::string& path) {
    if (!json.is_object()) return Status::Error(Where(origin, path) + ": expected an object");
    if (Status s = CheckKeys(json, {"name", "group", "effect", "setting", "start", "reference"}, origin, path); !s) return s;
    if (Status s = ReadString(json, "name", true, parameter.name, origin, path); !s) return s;
    if (Status s = ReadString(json, "group", false, parameter.group, origin, path); !s) return s;
    if (Status s = ReadString(json, "effect", false, parameter.effect, origin, path); !s) return s;
    // "setting" is required only once a group is named; a parameter without a group needs just a
    // name and a start.
    if (Status s = ReadString(json, "setting", !parameter.group.empty(), parameter.setting, origin, path); !s) {
        return s;
    }
    if (Status s = ReadNumber(json, "reference", parameter.reference, origin, path); !s) return s;
    // The value is divided by this, so zero and negatives are refused: 120 with a reference of 100
    // gives a factor of 1.2. An absent key passes with the default of 1.
    if (!(parameter.reference > 0.0f)) return Status::Error(Where(origin, path) + ": \"reference\" must be above 0");
    // ReadNumber would accept a missing "start" and leave it at 0, so its presence is tested
    // separately.
    if (!json.contains("start")) return Status::Error(Where(origin, path) + ": missing \"start\"");
    return ReadNumber(json, "start", parameter.start, origin, path);
}

}  // namespace

Result<MixerConfig> MixerConfig::Parse(std::string_view text, std::string_view origin) {
    Json json;
    try {
        json = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        return Result<MixerConfig>::Error(std::string(origin) + ": not valid JSON (" + error.what() + ")");
    }
    if (!json.is_object()) return Result<MixerConfig>::Error(std::string(origin) + ": expected a JSON object");

    MixerConfig config;
    if (Status s = CheckKeys(json, {"name", "groups", "parameters"}, origin, "mixer"); !s) return s;
    if (Status s = ReadString(json, "name", true, config.name, origin, "mixer"); !s) return s;
    auto groups = json.find("groups");
    // The order matters: the iterator may be used only after the comparison with end().
    if (groups == json.end() || !groups->is_array() || groups->empty()) {
        return Result<MixerConfig>::Error(Where(origin, "mixer.groups") + ": expected a non-empty array");
    }
    for (size_t i = 0; i < groups->size(); ++i) {
        GroupConfig group;
        if (Status s = ParseGroup((*groups)[i], group, origin, "groups[" + std::to_string(i) + "]"); !s) return s;
        config.groups.push_back(std::move(group));
    }
    auto parameters = json.find("parameters");
    // Unlike groups, parameters may be absent or an empty array; both give an empty list.
    if (parameters != json.end()) {
        if (!parameters->is_array()) {
            return Result<MixerConfig>::Error(Where(origin, "mixer.parameters") + ": expected an array");
        }
        for (size_t i = 0; i < parameters->size(); ++i) {
            ParameterConfig parameter;
            if (Status s = ParseParameter((*parameters)[i], parameter, origin, "parameters[" + std::to_string(i) + "]");
                !s) {
                return s;
            }
            config.parameters.push_back(std::move(parameter));
        }
    }
    return config;
}

// The path doubles as the origin, so parse errors begin with the file's path.
Result<MixerConfig> MixerConfig::LoadFile(const std::string& path) {
    auto text = ReadTextFile(path, kMaxMixerFileBytes);
    if (!text) return Result<MixerConfig>::Error(text.Message() + " (the mixer file)");
    return Parse(*text, path);
}

}  // namespace clavis::audio

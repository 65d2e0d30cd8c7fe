/*
 * Turns animation clips into JSON and back, and bends linear progress into an eased curve. Two
 * tables pair enum values with their JSON names; Load and Dump both look names up there, so what
 * is written can be read again. Track values travel through LoadValue and DumpValue as four
 * floats, and the property decides whether two or four of them count. Load fills a clip of its own
 * and hands it over only after every check has passed, so a failed load leaves the caller's clip
 * as it was.
 */
#include "engine/ui/AnimationClip.h"

namespace clavis {

// t is clamped first, so a value of 0 or less gives 0 and one of 1 or more gives 1 on all four
// curves.
float ApplyEasing(Easing easing, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    switch (easing) {
        case Easing::Linear: return t;
        case Easing::EaseIn: return t * t * t;
        case Easing::EaseOut: { float u = 1 - t; return 1 - u * u * u; }
        // Two cubic halves that meet at t = 0.5, where both formulas give 0.5 (4 * 0.125 and 1 - 4
        // * 0.125). At t = 0.25 the result is 4 * 0.015625 = 0.0625.
        case Easing::EaseInOut: return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
    }
    return t;
}

namespace {

// size is how many of the four floats DumpValue writes. A new property needs a row here, or Load
// rejects its name and Dump writes the name as "".
constexpr struct {
    AnimatedProperty value;
    const char* name;
    int size;
} kProperties[] = {{AnimatedProperty::AnchoredPosition, "anchoredPosition", 2},
                   {AnimatedProperty::SizeDelta, "sizeDelta", 2},
                   {AnimatedProperty::LocalScale, "localScale", 2},
                   {AnimatedProperty::Pivot, "pivot", 2},
                   {AnimatedProperty::Color, "color", 4}};

constexpr struct {
    Easing value;
    const char* name;
} kEasings[] = {{Easing::Linear, "linear"}, {Easing::EaseIn, "easeIn"}, {Easing::EaseOut, "easeOut"}, {Easing::EaseInOut, "easeInOut"}};

int SizeOf(AnimatedProperty property) {
    for (const auto& p : kProperties)
        if (p.value == property) return p.size;
    return 2;
}

// Fills all four floats: a colour uses them all, the other properties put x and y first and pad
// with 0. When the codec fails, out is not touched.
Status LoadValue(const nlohmann::json& j, AnimatedProperty property, std::array<float, 4>& out, LoadContext& ctx) {
    if (property == AnimatedProperty::Color) {
        Color color;
        Status status = FieldCodec<Color>::Load(j, color, ctx);
        if (!status) return status;
        out = {color.r, color.g, color.b, color.a};
        return {};
    }
    Vec2 v;
    Status status = FieldCodec<Vec2>::Load(j, v, ctx);
    if (!status) return status;
    out = {v.x, v.y, 0, 0};
    return {};
}

nlohmann::json DumpValue(const std::array<float, 4>& v, AnimatedProperty property) {
    nlohmann::json out = nlohmann::json::array();
    for (int i = 0; i < SizeOf(property); ++i) out.push_back(v[static_cast<size_t>(i)]);
    return out;
}

}  // namespace

Status FieldCodec<AnimationClip>::Load(const nlohmann::json& j, AnimationClip& v, LoadContext& ctx) {
    if (!j.is_object()) return Status::Error("expected a clip {\"name\", \"duration\", \"tracks\"}");
    AnimationClip clip;
    // Unknown keys are errors, so a misspelled "duraton" fails the load instead of silently
    // leaving the default of 0.25 seconds.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "name" && it.key() != "duration" && it.key() != "easing" && it.key() != "tracks")
            return Status::Error("unknown clip key \"" + it.key() + "\"");
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
        return Status::Error("a clip needs a \"name\" (its trigger)");
    clip.name = j["name"].get<std::string>();
    std::string where = "clip \"" + clip.name + "\": ";
    if (j.contains("duration")) {
        if (!j["duration"].is_number() || j["duration"].get<float>() < 0) return Status::Error(where + "\"duration\" must be seconds, 0 or more");
        clip.duration = j["duration"].get<float>();
    }
    if (j.contains("easing")) {
        bool known = false;
        // A value that is not a string equals none of the names, so it ends in the same error as
        // an unknown name.
        for (const auto& e : kEasings)
            if (j["easing"] == e.name) { clip.easing = e.value; known = true; }
        if (!known) return Status::Error(where + "\"easing\" must be linear, easeIn, easeOut or easeInOut");
    }
    if (j.contains("tracks")) {
        if (!j["tracks"].is_array()) return Status::Error(where + "\"tracks\" must be an array");
        for (const auto& t : j["tracks"]) {
            AnimationTrack track;
            if (!t.is_object() || !t.contains("property") || !t.contains("to"))
                return Status::Error(where + "every track needs \"property\" and \"to\"");
            for (auto it = t.begin(); it != t.end(); ++it)
                if (it.key() != "target" && it.key() != "property" && it.key() != "from" && it.key() != "to")
                    return Status::Error(where + "unknown track key \"" + it.key() + "\"");
            if (t.contains("target")) {
                if (!t["target"].is_string()) return Status::Error(where + "\"target\" must be a path");
                track.target = t["target"].get<std::string>();
            }
            bool known = false;
            for (const auto& p : kProperties)
                if (t["property"] == p.name) { track.property = p.value; known = true; }
            if (!known) return Status::Error(where + "\"property\" must be anchoredPosition, sizeDelta, localScale, pivot or color");
            // Read after the property is known, since that decides whether a colour or a pair of
            // numbers is expected.
            Status status = LoadValue(t["to"], track.property, track.to, ctx);
            if (!status) return Status::Error(where + "\"to\": " + status.Message());
            if (t.contains("from")) {
                status = LoadValue(t["from"], track.property, track.from, ctx);
                if (!status) return Status::Error(where + "\"from\": " + status.Message());
                track.hasFrom = true;
            }
            clip.tracks.push_back(std::move(track));
        }
    }
    v = std::move(clip);
    return {};
}

nlohmann::json FieldCodec<AnimationClip>::Dump(const AnimationClip& v, const DumpContext&) {
    nlohmann::json tracks = nlohmann::json::array();
    for (const auto& t : v.tracks) {
        nlohmann::json track = {{"target", t.target}, {"property", ""}, {"to", DumpValue(t.to, t.property)}};
        for (const auto& p : kProperties)
            if (p.value == t.property) track["property"] = p.name;
        // Left out when the track has none, so that loading the result again gives a track that
        // starts from the current value.
        if (t.hasFrom) track["from"] = DumpValue(t.from, t.property);
        tracks.push_back(std::move(track));
    }
    std::string easing = "easeOut";
    for (const auto& e : kEasings)
        if (e.value == v.easing) easing = e.name;
    return {{"name", v.name}, {"duration", v.duration}, {"easing", easing}, {"tracks", std::move(tracks)}};
}

}  // namespace clavis

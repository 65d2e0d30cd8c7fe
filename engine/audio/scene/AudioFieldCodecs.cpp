/*
 * Translates clip, clip list and mixer fields between scene JSON and live objects. Loading looks
 * names up in services taken from the scene, the clip library or the audio engine, and dumping
 * writes the object's name back, with null for an empty pointer. The clip list reuses the single
 * clip codec for each of its elements, so both accept the same values and give the same errors.
 */
#include "engine/audio/scene/AudioFieldCodecs.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/core/Scene.h"

namespace clavis {

namespace {
// Samples are named through the scene's clip library (the engine always provides one;
// without an instrument bank it hands out silent stand-ins).
audio::ClipLibrary* Library(LoadContext& ctx) { return ctx.scene.Service<audio::ClipLibrary>(); }
}  // namespace

// Null is a valid value and clears the field. On an error v keeps what it held, since it is
// assigned only after the lookup has succeeded.
Status FieldCodec<std::shared_ptr<audio::Clip>>::Load(const nlohmann::json& j, std::shared_ptr<audio::Clip>& v, LoadContext& ctx) {
    if (j.is_null()) { v = nullptr; return {}; }
    if (!j.is_string()) return Status::Error("expected a sample name such as \"Piano1/60\", or null");
    auto* library = Library(ctx);
    if (!library) return Status::Error("samples need the engine's clip library");
    auto clip = library->Lookup(j.get<std::string>());
    if (!clip) return clip.AsStatus();
    v = std::move(*clip);
    return {};
}

nlohmann::json FieldCodec<std::shared_ptr<audio::Clip>>::Dump(const std::shared_ptr<audio::Clip>& v, const DumpContext&) {
    return v ? nlohmann::json(v->Name()) : nlohmann::json(nullptr);
}

Status FieldCodec<std::vector<std::shared_ptr<audio::Clip>>>::Load(const nlohmann::json& j, std::vector<std::shared_ptr<audio::Clip>>& v,
                                                                   LoadContext& ctx) {
    // The prefix selects a whole instrument: "bank:Piano1" asks the library for all clips of
    // "Piano1".
    if (j.is_string() && j.get<std::string>().rfind("bank:", 0) == 0) {
        std::string instrument = j.get<std::string>().substr(5);
        auto* library = Library(ctx);
        if (!library) return Status::Error("samples need the engine's clip library");
        // Checked first so that an unknown instrument becomes an error that names it.
        if (!library->HasInstrument(instrument)) return Status::Error("no instrument \"" + instrument + "\" in the instrument bank");
        v = library->Instrument(instrument);
        return {};
    }
    if (!j.is_array()) return Status::Error("expected \"bank:INSTRUMENT\" or an array of sample names");
    // Elements collect in a local list, so one bad entry leaves v untouched.
    std::vector<std::shared_ptr<audio::Clip>> loaded;
    for (size_t i = 0; i < j.size(); ++i) {
        std::shared_ptr<audio::Clip> clip;
        Status status = FieldCodec<std::shared_ptr<audio::Clip>>::Load(j[i], clip, ctx);
        // The index leads the message, so a failure in the third element starts with "[2]: ".
        if (!status) return Status::Error("[" + std::to_string(i) + "]: " + status.Message());
        loaded.push_back(std::move(clip));
    }
    v = std::move(loaded);
    return {};
}

// Writes one entry per clip, so a list loaded through "bank:" is saved as an array of names. Null
// entries stay in place and keep the positions of the others.
nlohmann::json FieldCodec<std::vector<std::shared_ptr<audio::Clip>>>::Dump(const std::vector<std::shared_ptr<audio::Clip>>& v,
                                                                           const DumpContext& ctx) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& clip : v) out.push_back(FieldCodec<std::shared_ptr<audio::Clip>>::Dump(clip, ctx));
    return out;
}

Status FieldCodec<audio::Mixer*>::Load(const nlohmann::json& j, audio::Mixer*& v, LoadContext& ctx) {
    if (j.is_null()) { v = nullptr; return {}; }
    if (!j.is_string()) return Status::Error("expected a mixer name such as \"InstrumentMixer\"");
    auto* engine = ctx.scene.Service<audio::AudioEngine>();
    // Unlike clips, which fail without their library, a mixer name loads as null when the scene
    // has no audio engine, and the name goes unchecked.
    if (!engine) { v = nullptr; return {}; }
    v = engine->FindMixer(j.get<std::string>());
    // With an engine present, an unknown name is an error, and v has already become null by then.
    if (!v) return Status::Error("no mixer \"" + j.get<std::string>() + "\" (mixers come from assets/mixers/)");
    return {};
}

nlohmann::json FieldCodec<audio::Mixer*>::Dump(audio::Mixer* const& v, const DumpContext&) {
    return v ? nlohmann::json(v->Name()) : nlohmann::json(nullptr);
}

}  // namespace clavis

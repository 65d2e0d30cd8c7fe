#pragma once
#include <memory>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/core/FieldCodec.h"

namespace clavis {

namespace audio {
class Mixer;
}

// A sample by name ("Piano1/60"), through the scene's ClipLibrary.
template <>
struct FieldCodec<std::shared_ptr<audio::Clip>> {
    static Status Load(const nlohmann::json& j, std::shared_ptr<audio::Clip>& v, LoadContext& ctx);
    static nlohmann::json Dump(const std::shared_ptr<audio::Clip>& v, const DumpContext& ctx);
};

// A sample array: a list of names, or "bank:Piano1" for every note of an instrument.
template <>
struct FieldCodec<std::vector<std::shared_ptr<audio::Clip>>> {
    static Status Load(const nlohmann::json& j, std::vector<std::shared_ptr<audio::Clip>>& v, LoadContext& ctx);
    static nlohmann::json Dump(const std::vector<std::shared_ptr<audio::Clip>>& v, const DumpContext& ctx);
};

// A mixer by name ("InstrumentMixer"), through the scene's AudioEngine.
template <>
struct FieldCodec<audio::Mixer*> {
    static Status Load(const nlohmann::json& j, audio::Mixer*& v, LoadContext& ctx);
    static nlohmann::json Dump(audio::Mixer* const& v, const DumpContext& ctx);
};

}  // namespace clavis

/*
 * Turns a pack's manifest.json into a PackManifest and back. Load checks the file from the outside
 * in: readable JSON of the right format, then version, then sample rate, and then each instrument
 * through ReadInstrument. Trouble in those outer fields fails the whole load, while trouble inside
 * an instrument entry is kept as text in that instrument's problem, so the others still load. Save
 * writes the same keys that Load looks for.
 */
#include "engine/audio/pack/PackManifest.h"

#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

namespace clavis::audio {

namespace {

// A relative path that stays inside the pack folder.
bool IsInsidePath(const std::string& file) {
    const std::filesystem::path path(file);
    if (file.empty() || path.is_absolute() || path.has_root_name()) return false;
    // Judged on the text alone, part by part: "Piano1/../a.wav" is refused although it would
    // resolve inside the folder, while a name such as "a..b.wav" passes.
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}

// Returns the reason the entry is unusable, or an empty string when it is good. The instrument is
// filled along the way, so after a failure it keeps its name and the notes that came before the
// bad one.
std::string ReadInstrument(const nlohmann::json& entry, PackInstrument& instrument) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) return "an instrument has no name";
    instrument.name = entry["name"].get<std::string>();
    if (entry.contains("label") && entry["label"].is_string()) instrument.label = entry["label"].get<std::string>();
    auto notes = entry.find("notes");
    if (notes == entry.end() || !notes->is_array() || notes->empty()) return "the manifest lists no notes for it";
    for (const auto& item : *notes) {
        auto count = [&](const char* key, bool required) -> std::optional<long long> {
            auto it = item.find(key);
            // An absent optional key counts as 0, but one that is present and negative, fractional
            // or not a number is malformed even when optional.
            if (it == item.end()) return required ? std::nullopt : std::optional<long long>(0);
            if (!it->is_number_integer() || it->get<long long>() < 0) return std::nullopt;
            return it->get<long long>();
        };
        // These lookups run before the is_object test below; on a value that is not an object,
        // find returns end(), so the required counts come back empty.
        auto note = count("note", true), frames = count("frames", true), channels = count("channels", true);
        auto loopStart = count("loopStart", false), loopEnd = count("loopEnd", false);
        auto file = item.is_object() ? item.find("file") : item.end();
        if (!item.is_object() || !note || !frames || !channels || !loopStart || !loopEnd || file == item.end() || !file->is_string())
            return "a note entry of the manifest is malformed";
        if (!IsInsidePath(file->get<std::string>())) return "the manifest names a file outside the pack";
        // A loopEnd of 0 means no loop, and loopStart is then not compared. With 96000 frames, 0
        // to 96000 passes because the end is exclusive, while 500 to 500 is refused as empty.
        if (*channels < 1 || *channels > 2 || *frames == 0 || *loopEnd > *frames || (*loopEnd && *loopStart >= *loopEnd))
            return "the manifest gives impossible frames, channels or loop points for note " + std::to_string(*note);
        instrument.notes.push_back({static_cast<int>(*note), file->get<std::string>(), static_cast<size_t>(*frames),
                                    static_cast<int>(*channels), static_cast<size_t>(*loopStart), static_cast<size_t>(*loopEnd)});
    }
    return "";
}

}  // namespace

Result<PackManifest> PackManifest::Load(const std::filesystem::path& folder) {
    using R = Result<PackManifest>;
    const std::filesystem::path file = folder / kFileName;
    std::ifstream in(file);
    if (!in) return R::Error("no sample pack at " + folder.string() + " (" + file.string() + " cannot be read)");
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // test catches.
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.value("format", "") != kFormat)
        return R::Error(file.string() + " is not a sample pack's manifest");
    PackManifest manifest;
    auto version = json.find("version");
    if (version == json.end() || !version->is_number_integer()) return R::Error(file.string() + " gives no version");
    manifest.version = version->get<int>();
    if (manifest.version != kVersion)
        return R::Error("the sample pack " + folder.string() + " is of version " + std::to_string(manifest.version) +
                        "; this program reads version " + std::to_string(kVersion) + " (make it again with clavis-pack)");
    auto rate = json.find("sampleRate");
    if (rate == json.end() || !rate->is_number_integer() || rate->get<int>() < 8000 || rate->get<int>() > 384000)
        return R::Error(file.string() + " gives no usable sample rate");
    manifest.sampleRate = rate->get<int>();
    manifest.encoding = json.value("encoding", "wav");
    auto instruments = json.find("instruments");
    if (instruments == json.end() || !instruments->is_array()) return R::Error(file.string() + " lists no instruments");
    for (const auto& entry : *instruments) {
        PackInstrument instrument;
        // Whatever the outcome, the entry is added below, so the instruments keep the manifest's
        // order and number.
        instrument.problem = ReadInstrument(entry, instrument);
        // A nameless entry is called by its position, counted from 1: with two already stored it
        // becomes "instrument 3".
        if (instrument.name.empty()) instrument.name = "instrument " + std::to_string(manifest.instruments.size() + 1);
        manifest.instruments.push_back(std::move(instrument));
    }
    return manifest;
}

Status PackManifest::Save(const std::filesystem::path& folder) const {
    nlohmann::json instruments = nlohmann::json::array();
    for (const PackInstrument& instrument : this->instruments) {
        nlohmann::json notes = nlohmann::json::array();
        for (const PackNote& note : instrument.notes)
            notes.push_back({{"note", note.note}, {"file", note.file}, {"frames", note.frames}, {"channels", note.channels},
                             {"loopStart", note.loopStart}, {"loopEnd", note.loopEnd}});
        instruments.push_back({{"name", instrument.name}, {"label", instrument.label}, {"notes", notes}});
    }
    nlohmann::json json = {{"format", kFormat}, {"version", version}, {"sampleRate", sampleRate}, {"encoding", encoding},
                           {"instruments", instruments}};
    const std::filesystem::path file = folder / kFileName;
    std::ofstream out(file, std::ios::trunc);
    out << json.dump(1) << "\n";
    out.close();
    // Tested after close, which flushes the buffer: a failed open, write or flush has set the
    // stream's state by now, so one test covers all three.
    if (!out) return Status::Error("cannot write " + file.string());
    return {};
}

}  // namespace clavis::audio

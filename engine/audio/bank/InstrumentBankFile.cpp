/*
 * Turns the JSON text of an instrument bank into a checked InstrumentBankFile, or into an error
 * that says where the text went wrong. Load reads the text and hands it to Parse, which checks the
 * note range first and then each entry of the instruments array in order. An EntryReader wraps one
 * JSON object and remembers its first error, so a run of field reads needs only one check at the
 * end. The first bad entry ends the parse, so a caller gets the whole bank or none of it.
 */
#include "engine/audio/bank/InstrumentBankFile.h"

#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/audio/bank/SoundFontLocator.h"
#include "engine/core/TextFile.h"

namespace clavis::audio {

namespace {

constexpr size_t kMaxBankFileBytes = size_t{16} << 20;

using nlohmann::json;

constexpr int kMaxMidiNote = 127;
constexpr double kMaxSeconds = 30.0;

// Reads the fields of one entry; the first bad field ends it with a message.
class EntryReader {
public:
    // Keeps a reference to the entry, not a copy, so the JSON must outlive the reader; in Parse
    // both point into root.
    EntryReader(const json& entry, std::string where) : entry_(entry), where_(std::move(where)) {}

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    void String(const char* field, std::string& out) {
        const json* value = Find(field, true);
        if (!value) return;
        if (!value->is_string() || value->get_ref<const std::string&>().empty())
            return Fail(field, "must be a non-empty string");
        out = value->get<std::string>();
    }

    // The range is checked as long long before narrowing to int; otherwise 4294967296 could wrap
    // to 0 and pass. An absent optional field leaves out at the value it came with.
    void Int(const char* field, int& out, int low, int high, bool required) {
        const json* value = Find(field, required);
        if (!value) return;
        if (!value->is_number_integer() || value->get<long long>() < low || value->get<long long>() > high)
            return Fail(field, "must be an integer from " + std::to_string(low) + " to " + std::to_string(high));
        out = value->get<int>();
    }

    // With lowOpen the lower bound itself is refused: a hold of 0 fails while a tail of 0 passes,
    // and 30 is accepted for both. Whole numbers such as 2 count as numbers too.
    template <class T>
    void Number(const char* field, T& out, double low, double high, bool lowOpen, bool required) {
        const json* value = Find(field, required);
        if (!value) return;
        double v = value->is_number() ? value->get<double>() : 0.0;
        bool inRange = value->is_number() && (lowOpen ? v > low : v >= low) && v <= high;
        if (!inRange) {
            std::ostringstream range;
            range << "must be a number " << (lowOpen ? "above " : "from ") << low << (lowOpen ? " up to " : " to ") << high;
            return Fail(field, range.str());
        }
        out = static_cast<T>(v);
    }

    void Bool(const char* field, bool& out) {
        const json* value = Find(field, false);
        if (!value) return;
        if (!value->is_boolean()) return Fail(field, "must be true or false");
        out = value->get<bool>();
    }

    // Only the first message is kept, since later ones may merely follow from it.
    void Fail(const char* field, const std::string& what) {
        if (error_.empty()) error_ = where_ + ": field \"" + field + "\" " + what;
    }

private:
    // Returns null once an error is set, which turns the remaining reads into no-ops. A field
    // present with the value null is still found, so it fails its type check instead of counting
    // as absent.
    const json* Find(const char* field, bool required) {
        if (!error_.empty()) return nullptr;
        auto it = entry_.find(field);
        if (it == entry_.end()) {
            if (required) Fail(field, "is missing");
            return nullptr;
        }
        return &*it;
    }

    const json& entry_;
    std::string where_;
    std::string error_;
};

}  // namespace

Result<InstrumentBankFile> InstrumentBankFile::Load(const std::string& path) {
    auto text = ReadTextFile(path, kMaxBankFileBytes);
    if (!text) return Result<InstrumentBankFile>::Error(text.Message() + " (the instrument bank file)");
    return Parse(*text, path);
}

Result<InstrumentBankFile> InstrumentBankFile::Parse(const std::string& text, const std::string& fileName) {
    using R = Result<InstrumentBankFile>;
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        return R::Error(fileName + ": not valid JSON: " + e.what());
    }
    if (!root.is_object()) return R::Error(fileName + ": the top level must be an object");

    InstrumentBankFile file;
    EntryReader top(root, fileName);
    top.Int("firstNote", file.firstNote, 0, kMaxMidiNote, true);
    top.Int("lastNote", file.lastNote, 0, kMaxMidiNote, true);
    if (top.Ok() && file.lastNote < file.firstNote) top.Fail("lastNote", "must not be below \"firstNote\"");
    auto list = root.find("instruments");
    // The end test must come before the dereferences. Past the return below, list is a non-empty
    // array.
    if (top.Ok() && (list == root.end() || !list->is_array() || list->empty()))
        top.Fail("instruments", "must be a non-empty array");
    if (!top.Ok()) return R::Error(top.Error());

    std::set<std::string> names;
    for (size_t i = 0; i < list->size(); ++i) {
        const json& entry = (*list)[i];
        std::string where = fileName + ": instrument " + std::to_string(i);
        // The name goes into the message before it is validated, beside the zero-based index. The
        // order of tests matters: operator[] on a const object requires the key to exist.
        if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
            where += " (\"" + entry["name"].get<std::string>() + "\")";
        if (!entry.is_object()) return R::Error(where + ": must be an object");

        InstrumentDef def;
        EntryReader reader(entry, where);
        reader.String("name", def.name);
        reader.String("label", def.label);
        reader.String("soundFont", def.soundFont);
        // Checked only after clean reads, so an unread key isn't judged.
        if (reader.Ok() && !SoundFontLocator::IsKnownKey(def.soundFont))
            reader.Fail("soundFont", "must be one of " + SoundFontLocator::KnownKeysText());
        reader.Int("bank", def.bank, 0, 16383, true);
        reader.Int("program", def.program, 0, 127, true);
        reader.Int("velocity", def.velocity, 1, 127, false);
        reader.Number("hold", def.holdSeconds, 0.0, kMaxSeconds, true, true);
        reader.Number("tail", def.tailSeconds, 0.0, kMaxSeconds, false, true);
        reader.Number("gain", def.gain, 0.0, 10.0, true, false);
        reader.Number("cutoffCents", def.cutoffCents, -9600.0, 0.0, false, false);
        reader.Bool("sustain", def.sustain);
        // Clips are named "<instrument>/<note>", so a slash here would blur where the instrument's
        // name ends.
        if (reader.Ok() && def.name.find('/') != std::string::npos) reader.Fail("name", "must not contain '/'");
        // The insert both tests and records the name; the comparison is exact, so names differing
        // in case are distinct.
        if (reader.Ok() && !names.insert(def.name).second) reader.Fail("name", "repeats an earlier instrument's name");
        if (!reader.Ok()) return R::Error(reader.Error());
        file.instruments.push_back(std::move(def));
    }
    return file;
}

}  // namespace clavis::audio

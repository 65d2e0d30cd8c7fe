/*
 * Tests how a bank's JSON description is read and how its errors are reported. Most inputs are
 * small texts: one valid entry is changed by string editing, wrapped into a bank and parsed, and
 * the message must then name the file, the entry and the field. Two tests go through real files
 * instead, one with paths that must fail and one with the shipped bank, whose names and labels are
 * compared in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BankTestFiles.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/bank/InstrumentBankFile.h"
#include "engine/audio/bank/SoundFontLocator.h"

namespace clavis::audio {
namespace {

// A valid entry that leaves out velocity and gain, which the defaults test depends on. The
// bad-file cases expect its name, A, in their messages.
const std::string kEntry =
    R"({"name": "A", "label": "Label A", "soundFont": "fluid", "bank": 0, "program": 0, "hold": 1, "tail": 1})";

// Wraps the entries, already joined by commas, in a bank of keys 36 to 72. An empty string gives
// an empty instrument list.
std::string Bank(const std::string& instruments) {
    return R"({"firstNote": 36, "lastNote": 72, "instruments": [)" + instruments + "]}";
}

// Returns kEntry with one field replaced, or added if kEntry lacks it. With("program", "128")
// turns "program": 0 into "program": 128, while With("velocity", "0") cuts the closing brace and
// appends , "velocity": 0}. The value is raw JSON, so a string must bring its own quotes.
std::string With(const std::string& field, const std::string& value) {
    std::string entry = kEntry;
    std::string key = "\"" + field + "\": ";
    size_t at = entry.find(key);
    if (at == std::string::npos) return entry.substr(0, entry.size() - 1) + ", " + key + value + "}";
    // The old value is taken to end at the next comma or brace, so no value in kEntry may contain
    // either.
    size_t end = entry.find_first_of(",}", at);
    return entry.substr(0, at) + key + value + entry.substr(end);
}

// Returns kEntry with one field cut out. The field has to be present, because the result of find
// is used unchecked.
std::string Without(const std::string& field) {
    std::string entry = kEntry;
    size_t at = entry.find("\"" + field + "\"");
    size_t end = entry.find_first_of(",}", at);
    // A field in the middle goes together with the comma and space after it. The last one, tail,
    // has none, so the comma and space before it go instead and the JSON stays valid.
    if (entry[end] == ',') return entry.substr(0, at) + entry.substr(end + 2);
    return entry.substr(0, at - 2) + entry.substr(end);
}

struct BadFile {
    const char* what;
    std::string text;
    // Every one of these fragments has to occur in the message. The wording around them is free to
    // change.
    std::vector<std::string> mustSay;
};

TEST(InstrumentBankFile, BadFilesNameTheFileEntryAndField) {
    // Rows built from kEntry differ from a valid bank in one point, so the message can be tied to
    // that point. In the last row the second entry is the one blamed, hence instrument 1.
    const std::vector<BadFile> cases = {
        {"not JSON", "{ \"firstNote\": 36,", {"not valid JSON"}},
        {"top level not an object", "[]", {"top level"}},
        {"no instruments", R"({"firstNote": 36, "lastNote": 72})", {"\"instruments\""}},
        {"empty instruments", Bank(""), {"\"instruments\""}},
        {"notes reversed", R"({"firstNote": 72, "lastNote": 36, "instruments": [)" + kEntry + "]}", {"\"lastNote\""}},
        {"note out of range", R"({"firstNote": 36, "lastNote": 128, "instruments": [)" + kEntry + "]}", {"\"lastNote\""}},
        {"entry not an object", Bank("1"), {"instrument 0", "object"}},
        {"missing label", Bank(Without("label")), {"instrument 0 (\"A\")", "\"label\"", "missing"}},
        {"empty name", Bank(With("name", "\"\"")), {"instrument 0", "\"name\""}},
        {"program too high", Bank(With("program", "128")), {"instrument 0 (\"A\")", "\"program\"", "0 to 127"}},
        {"bank not a number", Bank(With("bank", "\"x\"")), {"\"bank\""}},
        {"unknown font", Bank(With("soundFont", "\"gm\"")), {"\"soundFont\"", "\"fluid\"", "\"timgm6mb\""}},
        {"velocity zero", Bank(With("velocity", "0")), {"\"velocity\""}},
        {"fractional velocity", Bank(With("velocity", "64.5")), {"\"velocity\""}},
        {"no hold", Bank(With("hold", "0")), {"\"hold\""}},
        {"negative tail", Bank(With("tail", "-1")), {"\"tail\""}},
        {"gain zero", Bank(With("gain", "0")), {"\"gain\""}},
        {"slash in name", Bank(With("name", "\"A/B\"")), {"\"name\""}},
        {"repeated name", Bank(kEntry + ", " + kEntry), {"instrument 1 (\"A\")", "repeats"}},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.what);
        auto file = InstrumentBankFile::Parse(bad.text, "some/bank.json");
        ASSERT_FALSE(file.Ok());
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the path.
        EXPECT_EQ(file.Message().rfind("some/bank.json: ", 0), 0u) << file.Message();
        for (const std::string& part : bad.mustSay) EXPECT_NE(file.Message().find(part), std::string::npos) << file.Message();
    }
}

TEST(InstrumentBankFile, OptionalFieldsTakeTheirDefaults) {
    auto file = InstrumentBankFile::Parse(Bank(kEntry), "bank.json");
    ASSERT_TRUE(file.Ok()) << file.Message();
    ASSERT_EQ(file->instruments.size(), 1u);
    // kEntry sets neither velocity nor gain, so 100 and 1.0 must come from the parser. The hold of
    // 1 does come from the entry.
    EXPECT_EQ(file->instruments[0].velocity, 100);
    EXPECT_FLOAT_EQ(file->instruments[0].gain, 1.0f);
    EXPECT_DOUBLE_EQ(file->instruments[0].holdSeconds, 1.0);
}

TEST(InstrumentBankFile, UnreadableFilesNameThePath) {
    test::TempDir dir;
    std::string missing = (dir.Path() / "none.json").string();
    auto file = InstrumentBankFile::Load(missing);
    ASSERT_FALSE(file.Ok());
    EXPECT_NE(file.Message().find(missing), std::string::npos);

    // The file exists but its content is wrong. Loading it through InstrumentBank shows that the
    // parser's message, with path and field, gets through to the bank's caller.
    std::string bad = dir.Write("bad.json", Bank(With("program", "-1")));
    auto bank = InstrumentBank::Load(bad);
    ASSERT_FALSE(bank.Ok());
    EXPECT_NE(bank.Message().find(bad), std::string::npos) << bank.Message();
    EXPECT_NE(bank.Message().find("\"program\""), std::string::npos) << bank.Message();
}

TEST(InstrumentBankFile, ShippedBankHasTheThirtySixInstrumentsAndTheirLabels) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Piano1", "Piano 1 Active (Phantom Piano)"},      {"Piano2", "Piano 2 Active (Phantom Piano 2)"},
        {"Piano3", "Piano 3 Active (Trap Piano)"},         {"Piano4", "Piano 4 Active (Grand Piano)"},
        {"Piano5", "Piano 5 Active (Epic Piano)"},         {"Piano6", "Piano 6 Active (King Grand)"},
        {"Piano7", "Piano 7 Active (Trap Piano 2)"},       {"Piano8", "Piano 8 Active (Boomin Piano)"},
        {"Piano9", "Piano 9 Active (Star Piano)"},         {"Piano10", "Piano 10 Active (E-Piano)"},
        {"Piano11", "Piano 11 Active (Grand Piano 2)"},    {"Piano12", "Piano 12 Active (Power Piano)"},
        {"Bell1", "Bell 1 Active (Toy Bell)"},             {"Bell2", "Bell 2 Active (Pop Bell)"},
        {"Bell3", "Bell 3 Active (Lead Bell)"},            {"Bell4", "Bell 4 Active (Glass Bell)"},
        {"Bell5", "Bell 5 Active (E-Bell)"},               {"Bell6", "Bell 6 Active (Toybell)"},
        {"Flute1", "Flute 1 Active (Kawaal)"},             {"Flute2", "Flute 2 Active (Flute)"},
        {"Flute3", "Flute 3 Active (Crystalis Flute)"},    {"Flute4", "Flute 4 Active (Kasio Flute)"},
        {"Flute5", "Flute 5 Active (Clarinet)"},           {"Flute6", "Flute 6 Active (Duduk)"},
        {"Other1", "Other 1 Active (Electric Guitar)"},    {"Other2", "Other 2 Active (Electro Guitar)"},
        {"Other3", "Other 3 Active (Violin)"},             {"Other4", "Other 4 Active (Cello)"},
        {"Other5", "Other 5 Active (Orchestra Hit)"},      {"Other6", "Other 6 Active (Acoustic Guitar)"},
        {"Other7", "Other 7 Active (Saxophone)"},          {"Other8", "Other 8 Active (Brass)"},
        {"Other9", "Other 9 Active (Acordion)"},           {"Other10", "Other 10 Active (Female Voices)"},
        {"Other11", "Other 11 Active (Strings)"},          {"Other12", "Other 12 Active (Organ Lead)"},
    };
    auto file = InstrumentBankFile::Load(InstrumentBank::DefaultPath());
    ASSERT_TRUE(file.Ok()) << file.Message();
    EXPECT_EQ(file->firstNote, 36);
    EXPECT_EQ(file->lastNote, 72);
    // Stops here on a different count, since the loop below indexes both lists with the same i.
    // The order in the file matters too, because entries are compared by position.
    ASSERT_EQ(file->instruments.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(file->instruments[i].name, expected[i].first);
        EXPECT_EQ(file->instruments[i].label, expected[i].second);
    }
}

}  // namespace
}  // namespace clavis::audio

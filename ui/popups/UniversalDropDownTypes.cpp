/*
 * Fills a dropdown with one fixed list of texts chosen by a type, and converts that type to and
 * from JSON. Awake looks up the dropdown on the same object, and Start then picks a Do method by
 * timeType, so Awake has to run first. The Do methods all go through Append, which gets its texts
 * from OptionsFor and adds them to the dropdown. The JSON codec at the end shares one name table
 * between loading and dumping.
 */
#include "ui/popups/UniversalDropDownTypes.h"

#include <locale.h>

#include <ctime>
#include <limits>

#include "engine/core/DateTime.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Dropdown.h"

namespace clavis::UIUtil {

namespace {

using TIME_TYPE = UniversalDropDownTypes::TIME_TYPE;

// Read in both directions, by Load from name to value and by Dump from value to name. A new type
// needs a row here, or its name will not load and it is dumped as a bare number.
constexpr struct {
    TIME_TYPE value;
    const char* name;
} kTypeNames[] = {
    {TIME_TYPE::MONTH, "MONTH"},         {TIME_TYPE::DAYS, "DAYS"},         {TIME_TYPE::HOUR, "HOUR"},
    {TIME_TYPE::MINUTES, "MINUTES"},     {TIME_TYPE::SECONDS, "SECONDS"},   {TIME_TYPE::MERIDIEMS, "MERIDIEMS"},
    {TIME_TYPE::LANGUAGE, "LANGUAGE"},   {TIME_TYPE::TIMEZONE, "TIMEZONE"}, {TIME_TYPE::MEASUREMENT, "MEASUREMENT"},
    {TIME_TYPE::GENDER, "GENDER"},       {TIME_TYPE::AGE, "AGE"},           {TIME_TYPE::CIVIL_STATUS, "CIVIL_STATUS"},
    {TIME_TYPE::YEARS, "YEARS"},
};

// Both ends are included, so Numbers(1, 31) gives 31 texts; when first is greater than last the
// list is empty.
std::vector<std::string> Numbers(int first, int last) {
    std::vector<std::string> texts;
    for (int n = first; n <= last; ++n) texts.push_back(std::to_string(n));
    return texts;
}

// The abbreviated names of the twelve months in the culture-independent format:
// the 1st of each month of 2010 written with "%b" in the "C" locale, whatever
// locale the user runs.
std::vector<std::string> InvariantShortMonthNames() {
    std::vector<std::string> names;
    // A locale object of its own leaves the process-wide locale untouched, so other code's
    // formatting is not affected.
    locale_t invariant = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    for (int month = 1; month <= 12; ++month) {
        std::tm date{};
        // std::tm counts years from 1900 and months from 0, so January 2010 is tm_year 110 and
        // tm_mon 0.
        date.tm_year = 2010 - 1900;
        date.tm_mon = month - 1;
        date.tm_mday = 1;
        char text[32] = {};
        // If the locale could not be made, the length is 0 and the name is empty, yet twelve
        // entries are still returned, so the index stays the month number minus one.
        size_t length = invariant ? strftime_l(text, sizeof text, "%b", &date, invariant) : 0;
        names.emplace_back(text, length);
    }
    if (invariant) freelocale(invariant);
    return names;
}

}  // namespace

void UniversalDropDownTypes::Register(TypeRegistry& registry) {
    registry.Register<UniversalDropDownTypes>("UniversalDropDownTypes").Field("timeType", &UniversalDropDownTypes::timeType);
}

// There is no default case; a number outside the enumeration, which Load can let in, falls through
// to the empty list at the end.
std::vector<std::string> UniversalDropDownTypes::OptionsFor(TIME_TYPE type, int currentYear) {
    switch (type) {
        case TIME_TYPE::MONTH: return InvariantShortMonthNames();
        case TIME_TYPE::DAYS: return Numbers(1, 31);
        case TIME_TYPE::HOUR: return Numbers(1, 12);  // a 12-hour clock
        case TIME_TYPE::MINUTES:
        case TIME_TYPE::SECONDS: {
            std::vector<std::string> texts;
            // Padded to two digits, so 7 becomes "07" while 10 stays "10"; the index equals the
            // minute or second.
            for (int n = 0; n < 60; ++n) texts.push_back(n < 10 ? "0" + std::to_string(n) : std::to_string(n));
            return texts;
        }
        case TIME_TYPE::MERIDIEMS: return {"AM", "PM"};
        case TIME_TYPE::LANGUAGE: return {"China", "English", "Korean", "Thai", "Malay"};
        case TIME_TYPE::TIMEZONE: return {"UTC-11", "UTC+10", "EST", "CST", "MST"};
        case TIME_TYPE::MEASUREMENT: return {"Metric", "English"};
        case TIME_TYPE::GENDER: return {"Male", "Female"};
        case TIME_TYPE::AGE: return Numbers(13, 89);
        case TIME_TYPE::CIVIL_STATUS: return {"Married", "Single"};
        // Runs upwards from 1940 with currentYear included: 2010 would give 71 entries, with index
        // 0 for 1940. A year before 1940 gives none.
        case TIME_TYPE::YEARS: return Numbers(1940, currentYear);
    }
    return {};
}

int UniversalDropDownTypes::CurrentLocalYear() { return DateTime::Now().Year(); }

void UniversalDropDownTypes::Awake() {
    Dropdown* dropdown = GetComponent<Dropdown>();
    // GetComponent gives a bare pointer, so the Ref is built from the component's own shared
    // pointer, cast back to Dropdown. Without a dropdown the Ref stays empty and Append reports
    // it.
    m_dropDown = dropdown ? Ref<Dropdown>(std::static_pointer_cast<Dropdown>(dropdown->shared_from_this())) : Ref<Dropdown>();
}

// A timeType outside the enumeration matches no case, and the dropdown is left as it is.
void UniversalDropDownTypes::Start() {
    switch (timeType) {
        case TIME_TYPE::MONTH: DoMonth(); break;
        case TIME_TYPE::DAYS: DoDays(); break;
        case TIME_TYPE::HOUR: DoHours(); break;
        case TIME_TYPE::MINUTES:
        case TIME_TYPE::SECONDS: DoSecondsOrMinutes(); break;
        case TIME_TYPE::MERIDIEMS: DoMeridiems(); break;
        case TIME_TYPE::LANGUAGE: DoLanguage(); break;
        case TIME_TYPE::TIMEZONE: DoTimeZone(); break;
        case TIME_TYPE::MEASUREMENT: DoMeasures(); break;
        case TIME_TYPE::GENDER: DoGender(); break;
        case TIME_TYPE::AGE: DoAge(); break;
        case TIME_TYPE::CIVIL_STATUS: DoCivilStatus(); break;
        case TIME_TYPE::YEARS: DoYears(); break;
    }
}

void UniversalDropDownTypes::Append(TIME_TYPE set) {
    Dropdown* dropdown = m_dropDown.Get();
    if (!dropdown) {
        // A configuration fault of the scene: the object carries no dropdown.
        Log::Warning(Owner().Path() + ": UniversalDropDownTypes has no dropdown beside it");
        return;
    }
    // The year is looked up for each set, but only YEARS makes use of it.
    dropdown->AddOptions(OptionsFor(set, CurrentLocalYear()));
}

void UniversalDropDownTypes::DoMonth() { Append(TIME_TYPE::MONTH); }
void UniversalDropDownTypes::DoDays() { Append(TIME_TYPE::DAYS); }
void UniversalDropDownTypes::DoHours() { Append(TIME_TYPE::HOUR); }
// Serves SECONDS as well, since OptionsFor returns the same 00 to 59 for both.
void UniversalDropDownTypes::DoSecondsOrMinutes() { Append(TIME_TYPE::MINUTES); }
void UniversalDropDownTypes::DoMeridiems() { Append(TIME_TYPE::MERIDIEMS); }
void UniversalDropDownTypes::DoLanguage() { Append(TIME_TYPE::LANGUAGE); }
void UniversalDropDownTypes::DoTimeZone() { Append(TIME_TYPE::TIMEZONE); }
void UniversalDropDownTypes::DoMeasures() { Append(TIME_TYPE::MEASUREMENT); }
void UniversalDropDownTypes::DoGender() { Append(TIME_TYPE::GENDER); }
void UniversalDropDownTypes::DoAge() { Append(TIME_TYPE::AGE); }
void UniversalDropDownTypes::DoCivilStatus() { Append(TIME_TYPE::CIVIL_STATUS); }
void UniversalDropDownTypes::DoYears() { Append(TIME_TYPE::YEARS); }

}  // namespace clavis::UIUtil

namespace clavis {

using UIUtil::UniversalDropDownTypes;

// Names must match the table exactly, capitals included: "DAYS" loads, "days" is an error. On an
// error v keeps its former value.
Status FieldCodec<UniversalDropDownTypes::TIME_TYPE>::Load(const nlohmann::json& j, UniversalDropDownTypes::TIME_TYPE& v, LoadContext&) {
    if (j.is_string()) {
        for (const auto& entry : UIUtil::kTypeNames)
            if (j.get<std::string>() == entry.name) { v = entry.value; return {}; }
    } else if (j.is_number_integer()) {
        // Stored as a 32-bit integer; a value outside the set fills nothing.
        auto wide = j.get<int64_t>();
        // Checked in 64 bits before narrowing, since 4294967297 cut to 32 bits would turn into 1
        // and pass for DAYS.
        if (wide >= std::numeric_limits<int32_t>::min() && wide <= std::numeric_limits<int32_t>::max()) {
            v = static_cast<UniversalDropDownTypes::TIME_TYPE>(static_cast<int32_t>(wide));
            return {};
        }
    }
    return Status::Error("expected a TIME_TYPE such as \"MONTH\", \"DAYS\" or \"YEARS\", or its number");
}

// A value without a name is written as its number, which Load accepts, so it survives being saved
// and loaded again.
nlohmann::json FieldCodec<UniversalDropDownTypes::TIME_TYPE>::Dump(UniversalDropDownTypes::TIME_TYPE v, const DumpContext&) {
    for (const auto& entry : UIUtil::kTypeNames)
        if (entry.value == v) return entry.name;
    return static_cast<int32_t>(v);
}

}  // namespace clavis

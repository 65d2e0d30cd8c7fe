#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FieldCodec.h"
#include "engine/core/Ref.h"

namespace clavis {
class Dropdown;
class TypeRegistry;
}  // namespace clavis

namespace clavis::UIUtil {

// Sits beside a dropdown of a form and fills it once, before its first active
// frame, with one fixed option set chosen by `timeType` (month names, days, hours,
// minutes or seconds, AM/PM, languages, time zones, measurement systems, genders,
// ages, civil statuses or years). The set is appended after any options the
// dropdown already has; the selected index is not changed. No code calls it: it is
// placed on scene objects and templates. The texts are fixed and never translated.
class UniversalDropDownTypes : public Component {
public:
    enum class TIME_TYPE : int32_t {
        MONTH = 0,
        DAYS = 1,
        HOUR = 2,
        MINUTES = 3,
        SECONDS = 4,
        MERIDIEMS = 5,
        LANGUAGE = 6,
        TIMEZONE = 7,
        MEASUREMENT = 8,
        GENDER = 9,
        AGE = 10,
        CIVIL_STATUS = 11,
        YEARS = 12,
    };

    static void Register(TypeRegistry& registry);

    TIME_TYPE timeType = TIME_TYPE::MONTH;

    // The option texts of a set, in order; `currentYear` ends the YEARS set. A value
    // outside the enumeration gives none.
    static std::vector<std::string> OptionsFor(TIME_TYPE type, int currentYear);
    // The current year of the local calendar, by DateTime::Now (so the clock that
    // --now and the headless `now` fix, as the calendar's).
    static int CurrentLocalYear();

    void Awake() override;
    void Start() override;

private:
    void DoMonth();
    void DoDays();
    void DoHours();
    void DoSecondsOrMinutes();
    void DoMeridiems();
    void DoLanguage();
    void DoTimeZone();
    void DoMeasures();
    void DoGender();
    void DoAge();
    void DoCivilStatus();
    void DoYears();
    void Append(TIME_TYPE set);

    Ref<Dropdown> m_dropDown;
};

}  // namespace clavis::UIUtil

namespace clavis {
// "month", "days", ... "years", or the enumeration's number.
template <>
struct FieldCodec<UIUtil::UniversalDropDownTypes::TIME_TYPE> {
    static Status Load(const nlohmann::json& j, UIUtil::UniversalDropDownTypes::TIME_TYPE& v, LoadContext&);
    static nlohmann::json Dump(UIUtil::UniversalDropDownTypes::TIME_TYPE v, const DumpContext&);
};
}  // namespace clavis

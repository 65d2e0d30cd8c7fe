/*
 * Checks the option sets first as plain lists returned by OptionsFor, then as they arrive in real
 * dropdowns. For the second part, scenes are built as JSON by DropdownObject and CanvasWith,
 * loaded into a PianoFixture and stepped by one frame, after which the Dropdown's options are read
 * back. Two tests change state that belongs to the whole process, the locale with LOCPATH and the
 * fixed clock, and put it back before their final checks.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/core/DateTime.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "tests/support/Environment.h"
#include "tests/support/PianoFixture.h"
#include "ui/popups/UniversalDropDownTypes.h"

namespace clavis::test {
namespace {

using UIUtil::UniversalDropDownTypes;
using TIME_TYPE = UniversalDropDownTypes::TIME_TYPE;
using V = std::vector<std::string>;

// Both ends are included, and first > last gives an empty list. With twoDigits only numbers below
// 10 get a leading zero, so Range(0, 59, true) runs "00" … "09", "10" … "59".
V Range(int first, int last, bool twoDigits = false) {
    V texts;
    for (int n = first; n <= last; ++n) texts.push_back((twoDigits && n < 10 ? "0" : "") + std::to_string(n));
    return texts;
}

TEST(UniversalDropDownTypes, EverySetHasItsTextsInOrder) {
    const V months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const struct {
        TIME_TYPE type;
        V options;
    } sets[] = {
        {TIME_TYPE::MONTH, months},
        {TIME_TYPE::DAYS, Range(1, 31)},
        {TIME_TYPE::HOUR, Range(1, 12)},
        {TIME_TYPE::MINUTES, Range(0, 59, true)},
        {TIME_TYPE::SECONDS, Range(0, 59, true)},
        {TIME_TYPE::MERIDIEMS, {"AM", "PM"}},
        {TIME_TYPE::LANGUAGE, {"China", "English", "Korean", "Thai", "Malay"}},
        {TIME_TYPE::TIMEZONE, {"UTC-11", "UTC+10", "EST", "CST", "MST"}},
        {TIME_TYPE::MEASUREMENT, {"Metric", "English"}},
        {TIME_TYPE::GENDER, {"Male", "Female"}},
        {TIME_TYPE::AGE, Range(13, 89)},
        {TIME_TYPE::CIVIL_STATUS, {"Married", "Single"}},
        {TIME_TYPE::YEARS, Range(1940, 2025)},
    };
    // The last year is passed in as 2025, so the expected YEARS list does not depend on the day
    // the test runs.
    for (const auto& set : sets)
        EXPECT_EQ(UniversalDropDownTypes::OptionsFor(set.type, 2025), set.options) << "TIME_TYPE " << static_cast<int>(set.type);

    // The counts the forms rely on, and the ends that are easy to get wrong.
    EXPECT_EQ(UniversalDropDownTypes::OptionsFor(TIME_TYPE::MINUTES, 2025).size(), 60u);
    // Index equals minute because the set starts at 0; 9 and 10 are the two sides of the padding
    // rule.
    EXPECT_EQ(UniversalDropDownTypes::OptionsFor(TIME_TYPE::MINUTES, 2025)[9], "09");
    EXPECT_EQ(UniversalDropDownTypes::OptionsFor(TIME_TYPE::MINUTES, 2025)[10], "10");
    V ages = UniversalDropDownTypes::OptionsFor(TIME_TYPE::AGE, 2025);
    // Both ends count: 89 - 13 + 1 = 77, and for the years below 2025 - 1940 + 1 = 86.
    EXPECT_EQ(ages.size(), 77u);
    EXPECT_EQ(ages.front(), "13");
    EXPECT_EQ(ages.back(), "89");
    V years = UniversalDropDownTypes::OptionsFor(TIME_TYPE::YEARS, 2025);
    EXPECT_EQ(years.size(), 86u);
    EXPECT_EQ(years.front(), "1940");
    EXPECT_EQ(years.back(), "2025");
    // Values outside the enumeration give an empty list, on the high side as well as the negative
    // one.
    EXPECT_EQ(UniversalDropDownTypes::OptionsFor(static_cast<TIME_TYPE>(13), 2025), V{});
    EXPECT_EQ(UniversalDropDownTypes::OptionsFor(static_cast<TIME_TYPE>(-1), 2025), V{});
}

TEST(UniversalDropDownTypes, MonthNamesDoNotFollowTheUsersLocale) {
    // A German locale compiled into a scratch folder, made the process's locale: the
    // names stay the culture-independent ones while the locale's own say "Mär".
    TempDir dir;
    // The output folder carries the same name that setlocale is given below, since that is what
    // glibc looks for under LOCPATH. The path is quoted for the shell.
    std::string make = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' > /dev/null 2>&1";
    if (std::system(make.c_str()) != 0) CLAVIS_SKIP_OR_FAIL("localedef cannot build de_DE.UTF-8 (the locales package)");
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler glibcLeaksUnderLocPath;  // newlocale/setlocale keep a copy of LOCPATH
#endif
    const char* oldLocPath = std::getenv("LOCPATH");
    // The text is copied because setenv may invalidate what getenv returned. Afterwards oldLocPath
    // serves only as a null test, which keeps "was unset" apart from "was empty".
    std::string keptLocPath = oldLocPath ? oldLocPath : "";
    setenv("LOCPATH", dir.path.c_str(), 1);
    // Copied into a string at once, as the next setlocale call may overwrite the buffer it points
    // to.
    std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    std::tm march{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 1 March 2010; %b uses the month
    // alone.
    march.tm_year = 110;
    march.tm_mon = 2;
    march.tm_mday = 1;
    char local[32] = {};
    // The control for this test: if the German locale had not taken effect, English month names
    // would prove nothing. March is chosen because its German short form differs from "Mar".
    std::strftime(local, sizeof local, "%b", &march);
    V months = UniversalDropDownTypes::OptionsFor(TIME_TYPE::MONTH, 2025);
    // Both results are already held in local variables, so locale and LOCPATH go back before
    // anything is compared.
    std::setlocale(LC_ALL, before.c_str());
    if (oldLocPath) setenv("LOCPATH", keptLocPath.c_str(), 1); else unsetenv("LOCPATH");

    EXPECT_EQ(std::string(local), "M\u00e4r") << "the German locale was not in effect";
    EXPECT_EQ(months, (V{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));
}

// The order of the components matters: the Dropdown is at index 2, where
// EachCopyOfATemplateFillsItsOwnDropdown reaches in to change its captionText. That path is
// absolute, so the object has to sit directly under the object named Canvas. dropdownTypes must be
// a JSON object, empty if timeType is to stay unset.
nlohmann::json DropdownObject(const std::string& name, nlohmann::json dropdownTypes, V existing = {}, int value = 0) {
    nlohmann::json dropdown = {{"type", "Dropdown"}, {"options", existing}, {"value", value}, {"captionText", "/Canvas/" + name + "/Caption"}};
    dropdownTypes["type"] = "UniversalDropDownTypes";
    return {{"name", name},
            {"components", {{{"type", "RectTransform"}, {"sizeDelta", {200, 40}}}, {{"type", "Image"}}, dropdown, dropdownTypes}},
            {"children", {{{"name", "Caption"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Text"}}}}}}}};
}

nlohmann::json CanvasWith(nlohmann::json children) {
    return {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}, {{"type", "RectTransform"}}}}, {"children", children}}};
}

TEST(UniversalDropDownTypes, FillsItsDropdownOnceBeforeTheFirstFrame) {
    PianoFixture t;
    t.Load(CanvasWith({DropdownObject("Unset", nlohmann::json::object()),
                       DropdownObject("Years", {{"timeType", "YEARS"}}),
                       DropdownObject("Language", {{"timeType", "LANGUAGE"}}, {"Choose one"}),
                       DropdownObject("Measure", {{"timeType", "MEASUREMENT"}}, {"Pick", "Any"}, 1),
                       DropdownObject("Outside", {{"timeType", 13}}, {"Kept"})}));
    // The lambda returns by value, so each call is a fresh snapshot and an earlier one does not
    // follow later changes.
    auto options = [&](const char* name) { return t.Object(std::string("/Canvas/") + name).GetComponent<Dropdown>()->GetOptions(); };
    EXPECT_EQ(options("Unset"), V{}) << "filled before the first frame, not at creation";
    t.Frame();

    EXPECT_EQ(options("Unset").size(), 12u) << "an unset timeType means MONTH";
    EXPECT_EQ(options("Unset").front(), "Jan");
    V years = options("Years");
    int now = UniversalDropDownTypes::CurrentLocalYear();
    // Both 1940 and the current year are in the list, hence the + 1.
    ASSERT_EQ(years.size(), static_cast<size_t>(now - 1940 + 1));
    EXPECT_EQ(years.back(), std::to_string(now));
    // Options of the template stay in front; every option of the set moves up by as many.
    EXPECT_EQ(options("Language"), (V{"Choose one", "China", "English", "Korean", "Thai", "Malay"}));
    EXPECT_EQ(options("Measure"), (V{"Pick", "Any", "Metric", "English"}));
    // The selected index stays, and the caption shows the option at it.
    Dropdown& measure = *t.Object("/Canvas/Measure").GetComponent<Dropdown>();
    // Appending leaves index 1 on "Any"; had the set gone in front, the same index would point at
    // "English".
    EXPECT_EQ(measure.GetValue(), 1);
    EXPECT_EQ(t.Object("/Canvas/Measure/Caption").GetComponent<Text>()->GetText(), "Any");
    EXPECT_EQ(options("Outside"), V{"Kept"}) << "a timeType outside the set adds nothing";

    // Disabling and enabling later does not fill again.
    t.Object("/Canvas/Language").SetActive(false);
    // A frame runs in each state, so a fill tied to enabling would have its chance to happen.
    t.Frame();
    t.Object("/Canvas/Language").SetActive(true);
    t.Frame();
    // One template option plus five languages; a second fill would make it 11.
    EXPECT_EQ(options("Language").size(), 6u);
}

TEST(UniversalDropDownTypes, EachCopyOfATemplateFillsItsOwnDropdown) {
    PianoFixture t;
    t.Load(CanvasWith(nlohmann::json::array()));
    nlohmann::json form = {{"object", DropdownObject("Form", {{"timeType", "DAYS"}})}};
    // Inside a template, paths start at the template's own root.
    form["object"]["components"][2]["captionText"] = "/Form/Caption";
    // Both copies are made from one text under one parent, so the checks use the returned objects
    // instead of looking up a path.
    GameObject& canvas = t.Object("/Canvas");
    auto first = t.engine->Loader().InstantiateText(form.dump(), "form.json", &canvas);
    auto second = t.engine->Loader().InstantiateText(form.dump(), "form.json", &canvas);
    ASSERT_TRUE(first.Ok()) << first.Message();
    ASSERT_TRUE(second.Ok()) << second.Message();
    t.Frame();
    // If both scripts wrote to the same dropdown, one list would hold 62 entries and the other
    // none.
    EXPECT_EQ((*first)->GetComponent<Dropdown>()->GetOptions(), Range(1, 31));
    EXPECT_EQ((*second)->GetComponent<Dropdown>()->GetOptions(), Range(1, 31));
}

TEST(UniversalDropDownTypes, TheYearsEndAtTheYearOfTheFixedClock) {
    // The clock that --now and the script's `now` fix, not the system clock.
    for (const char* now : {"2025-03-14T10:00:00", "1999-12-31T23:59:59", "2100-01-01T00:00:00"}) {
        SCOPED_TRACE(now);
        // Has to come before the frame, because the years are read from the clock when the
        // dropdown is filled.
        DateTime::SetFixedNow(*DateTime::Parse(now));
        // A new fixture for each date, as a dropdown is filled only once.
        PianoFixture t;
        t.Load(CanvasWith({DropdownObject("Years", {{"timeType", "YEARS"}})}));
        t.Frame();
        V years = t.Object("/Canvas/Years").GetComponent<Dropdown>()->GetOptions();
        // Cleared before the ASSERT below, which leaves the test on failure and would otherwise
        // keep the clock fixed for the tests that follow.
        DateTime::SetFixedNow(std::nullopt);
        int year = DateTime::Parse(now)->Year();
        // The dates give 86, 60 and 161 entries. The last two lie one second before and exactly on
        // a new year, where a shifted clock would change the count.
        ASSERT_EQ(years.size(), static_cast<size_t>(year - 1940 + 1));
        EXPECT_EQ(years.front(), "1940");
        EXPECT_EQ(years.back(), std::to_string(year));
    }
}

}  // namespace
}  // namespace clavis::test

#include <ctime>

#include <gtest/gtest.h>

#include "engine/core/DateTime.h"
#include "ui/popups/CalendarTool.h"
#include "ui/popups/DateTimeExtensions.h"

namespace clavis::test {
namespace {

using Cells = std::vector<CalendarTool::CalendarDisplayData>;

// Pins DateTime::Now for one scope. The destructor lifts the pin even when a failed ASSERT returns
// early, so the fixed time can't leak into the next test. The text must be a valid date, because
// the parsed result is dereferenced at once.
struct FixedNow {
    explicit FixedNow(const char* at) { DateTime::SetFixedNow(*DateTime::Parse(at)); }
    ~FixedNow() { DateTime::SetFixedNow(std::nullopt); }
};

// The C library's calendar, as a second opinion: weekday of the 1st and the month's length.
void PlatformMonth(int year, int month, int& weekday, int& days) {
    std::tm first{};
    // tm_year counts from 1900 and tm_mon from 0. Both timegm and gmtime_r work in UTC, so the
    // machine's time zone can't shift the day.
    first.tm_year = year - 1900;
    first.tm_mon = month - 1;
    first.tm_mday = 1;
    first.tm_hour = 12;
    std::time_t t = timegm(&first);
    std::tm out{};
    gmtime_r(&t, &out);
    weekday = out.tm_wday;
    std::tm last{};
    last.tm_year = year - 1900;
    // For December this is 12, which timegm normalises to January of the next year, so day 0 comes
    // out as 31 December.
    last.tm_mon = month;  // day 0 of the next month is the last of this one
    last.tm_mday = 0;
    last.tm_hour = 12;
    t = timegm(&last);
    gmtime_r(&t, &out);
    days = out.tm_mday;
}

TEST(CalendarTool, EveryMonthFrom1900To2100AgreesWithThePlatformsCalendar) {
    FixedNow now("2025-03-14T10:00:00");
    // Equality with the grey cells below works only because the clock stands still between this
    // line and the calls that fill the grid.
    const DateTime marker = DateTime::Now().AddYears(-1000);
    for (int year = 1900; year <= 2100; ++year)
        for (int month = 1; month <= 12; ++month) {
            int w = 0, n = 0;
            PlatformMonth(year, month, w, n);
            Cells cells = CalendarTool::GetNumberDaysOfAMonth(year, month, 42);
            ASSERT_EQ(cells.size(), 42u);
            int previousDays = 0, unused = 0;
            // January's leading cells come from December of the year before, so the year steps
            // back along with the month.
            PlatformMonth(month == 1 ? year - 1 : year, month == 1 ? 12 : month - 1, unused, previousDays);
            for (int i = 0; i < 42; ++i) {
                const auto& cell = cells[static_cast<size_t>(i)];
                SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month) + " cell " + std::to_string(i));
                if (i < w) {
                    // The leading cells count up to the previous month's last day. For March 2025,
                    // w is 6 and February has 28 days, so cell 0 shows 28 - 5 = 23 and cell 5
                    // shows 28.
                    ASSERT_EQ(cell.day, previousDays - (w - 1 - i));
                    ASSERT_FALSE(cell.isPartOfMonth);
                    ASSERT_EQ(cell.dateTime, marker);
                } else if (i < w + n) {
                    ASSERT_EQ(cell.day, i - w + 1);
                    ASSERT_TRUE(cell.isPartOfMonth);
                    ASSERT_EQ(cell.dateTime, *DateTime::FromDate(year, month, i - w + 1));
                    ASSERT_EQ(cell.dateTime.DayOfWeek(), i % 7);  // columns run Sunday to Saturday
                } else {
                    ASSERT_EQ(cell.day, i - w - n + 1);
                    ASSERT_FALSE(cell.isPartOfMonth);
                    ASSERT_EQ(cell.dateTime, marker);
                }
            }
            // The tightest case is a 31-day month that begins on a Saturday: 42 - 6 - 31 = 5.
            ASSERT_GE(42 - w - n, 5);  // always at least five trailing cells
        }
}

TEST(CalendarTool, TheMonthsOfTheExamples) {
    FixedNow now("2025-03-14T10:00:00");
    const struct {
        int year, month;
        int leading;           // cells before the 1st
        int firstShown;        // the number in cell 0
        int length;
        int lastTrailing;      // the number in cell 41
    } cases[] = {
        {2025, 6, 0, 1, 30, 12},   // begins on a Sunday
        {2025, 3, 6, 23, 31, 5},   // begins on a Saturday: 23-28 February
        {2024, 2, 4, 28, 29, 9},   // leap year, begins on a Thursday: 28-31 January
        {2026, 2, 0, 1, 28, 14},   // begins on a Sunday, 28 days
        {2025, 1, 3, 29, 31, 8},   // begins on a Wednesday: 29-31 December 2024
    };
    // For March 2025, with 6 leading cells and 31 days, the 1st is in cell 6, the 31st in cell 36
    // and the first trailing cell is 37, which leaves cell 41 showing 5.
    for (const auto& c : cases) {
        Cells cells = CalendarTool::GetNumberDaysOfAMonth(c.year, c.month, 42);
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(cells[0].day, c.firstShown);
        EXPECT_EQ(cells[static_cast<size_t>(c.leading)].day, 1);
        EXPECT_TRUE(cells[static_cast<size_t>(c.leading)].isPartOfMonth);
        EXPECT_EQ(cells[static_cast<size_t>(c.leading + c.length - 1)].day, c.length);
        EXPECT_FALSE(cells[static_cast<size_t>(c.leading + c.length)].isPartOfMonth);
        EXPECT_EQ(cells[41].day, c.lastTrailing);
    }
}

TEST(CalendarTool, GreyCellsCarryTheMomentOfTheComputationLess1000Years) {
    // A leap day is the hard case for going back 1000 years; it survives here because 1024 is a
    // leap year too.
    FixedNow now("2024-02-29T08:30:15");
    Cells cells = CalendarTool::GetNumberDaysOfAMonth(2024, 2, 42);
    EXPECT_EQ(cells[0].dateTime.ToString(), "1024-02-29T08:30:15");
    EXPECT_EQ(cells[41].dateTime, cells[0].dateTime);
    // A count of exactly w + n has no trailing cells; a larger one fills them.
    EXPECT_EQ(CalendarTool::GetNumberDaysOfAMonth(2024, 2, 33).back().day, 29);
    // February 2024 has 4 leading cells and 29 days, 33 in all, so a count of 37 leaves four
    // trailing cells, numbered 1 to 4.
    EXPECT_EQ(CalendarTool::GetNumberDaysOfAMonth(2024, 2, 37).back().day, 4);
}

TEST(DateTime, CalendarArithmeticAndImpossibleDates) {
    auto d = [](const char* text) { return *DateTime::Parse(text); };
    EXPECT_EQ(d("2025-01-31").AddMonths(1), d("2025-02-28"));
    EXPECT_EQ(d("2024-01-31").AddMonths(1), d("2024-02-29"));
    EXPECT_EQ(d("2025-12-15").AddMonths(1), d("2026-01-15"));
    EXPECT_EQ(d("2026-01-15").AddMonths(-1), d("2025-12-15"));
    // At the ends of the range a move that would leave it leaves the date alone.
    EXPECT_EQ(d("9999-12-31T23:00:00").AddMonths(1).ToString(), "9999-12-31T23:00:00");
    EXPECT_EQ(d("9999-11-30").AddMonths(1), d("9999-12-30"));
    EXPECT_EQ(d("0001-01-01").AddMonths(-1), d("0001-01-01"));
    EXPECT_EQ(d("0001-02-28").AddMonths(-1), d("0001-01-28"));
    EXPECT_EQ(d("9990-06-01").AddYears(10), d("9990-06-01"));
    EXPECT_EQ(d("0005-06-01").AddYears(-5), d("0005-06-01"));
    EXPECT_EQ(d("2024-02-29T10:00:00").AddYears(-1000).ToString(), "1024-02-29T10:00:00");
    EXPECT_EQ(d("2023-03-01").AddYears(-1000).AddDays(-1).Day(), 28);  // 1023 is a common year
    EXPECT_EQ(d("2025-03-14").DayOfWeek(), 5);
    EXPECT_EQ(DateTime::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DateTime::DaysInMonth(2000, 2), 29);
    for (auto [y, m, day] : {std::tuple{2025, 4, 31}, {2025, 2, 29}, {2024, 2, 30}, {0, 1, 1}, {10000, 1, 1}, {2025, 13, 1}, {2025, 0, 1}})
        EXPECT_FALSE(DateTime::FromDate(y, m, day)) << y << "-" << m << "-" << day;
    EXPECT_TRUE(DateTime::FromDate(2024, 2, 29));
    for (const char* bad : {"", "2025-3-14", "2025-03-14T10:00", "2025-03-14X10:00:00", "2025-02-30", "abcd-ef-gh"})
        EXPECT_FALSE(DateTime::Parse(bad)) << bad;
}

TEST(DateTimeExtensions, MonthNamesUnderTheCLocaleAreEnglish) {
    // The test environment runs under the C locale unless LANG names another.
    const char* lang = std::getenv("LC_ALL");
    // Another locale may give the names in another language, so the test is skipped then; an unset
    // or empty LC_ALL lets it run.
    if (lang && *lang && std::string(lang) != "C" && std::string(lang) != "C.UTF-8") GTEST_SKIP() << "LC_ALL=" << lang;
    EXPECT_EQ(DateTimeExtensions::ToShortMonthName(*DateTime::FromDate(2025, 3, 15)), "Mar");
    EXPECT_EQ(DateTimeExtensions::ToMonthName(*DateTime::FromDate(2025, 3, 15)), "March");
    EXPECT_EQ(DateTimeExtensions::ToShortMonthName(*DateTime::FromDate(2025, 12, 1)), "Dec");
}

}  // namespace
}  // namespace clavis::test

#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Result.h"

namespace clavis {

// A calendar date with a time of day, in local time, Gregorian calendar, years 1
// to 9999, to the second. Built on <chrono>'s calendar types: the platform's own
// rules decide month lengths and leap years; there is no table of our own.
// The default value is 0001-01-01 00:00:00.
class DateTime {
public:
    DateTime() = default;

    // An error when the date does not exist (31 April, 29 February 2025) or lies
    // outside years 1 to 9999, or the time is out of range.
    static Result<DateTime> FromDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // "2025-03-14T10:00:00" or "2025-03-14" (midnight).
    static Result<DateTime> Parse(std::string_view text);
    // The current local date and time; the fixed time while one is set (SetFixedNow).
    static DateTime Now();
    // Fixes what Now() returns (tests and scripts: --now); nullopt: the system clock again.
    static void SetFixedNow(std::optional<DateTime> at);

    int Year() const;
    int Month() const;   // 1 to 12
    int Day() const;     // 1 to 31
    int Hour() const;
    int Minute() const;
    int Second() const;
    // Sunday 0, Monday 1, ... Saturday 6.
    int DayOfWeek() const;
    // The same day at 00:00:00.
    DateTime Date() const;

    DateTime AddDays(int days) const;
    // Calendar months and years: a day the new month lacks becomes its last day
    // (31 January + 1 month = 28 or 29 February). A move that would leave years 1
    // to 9999 leaves the date unchanged.
    DateTime AddMonths(int months) const;
    DateTime AddYears(int years) const;

    static int DaysInMonth(int year, int month);

    // "2025-03-14" and "2025-03-14T10:00:00".
    std::string DateString() const;
    std::string ToString() const;

    bool operator==(const DateTime&) const = default;
    auto operator<=>(const DateTime&) const = default;

private:
    explicit DateTime(std::chrono::local_seconds t) : t_(t) {}
    std::chrono::year_month_day Ymd() const;
    std::chrono::local_seconds t_{std::chrono::local_days{std::chrono::year{1} / 1 / 1}};
};

}  // namespace clavis

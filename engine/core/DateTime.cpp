/*
 * Turns calendar fields or text into a validated count of local seconds and back again. Text is
 * cut into numbers by Parse and handed to FromDate, which does the range checks; Now takes the
 * same route from the system's local time unless a fixed time is set. The getters derive their
 * fields from the stored count on each call, and the text output is built from those getters.
 */
#include "engine/core/DateTime.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace clavis {

using namespace std::chrono;

namespace {

// Main thread only: the clock that scripts and tests fix.
std::optional<DateTime> fixedNow;

constexpr int kMinYear = 1, kMaxYear = 9999;

// Succeeds only when exactly `length` characters form the number: "3-" stops at the dash, so the
// end pointer falls short and the read fails.
bool ReadInt(std::string_view text, size_t at, size_t length, int& out) {
    if (at + length > text.size()) return false;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, out);
    return error == std::errc() && end == text.data() + at + length;
}

}  // namespace

Result<DateTime> DateTime::FromDate(int year, int month, int day, int hour, int minute, int second) {
    if (year < kMinYear || year > kMaxYear) return Result<DateTime>::Error("year " + std::to_string(year) + " is not between 1 and 9999");
    // The chrono month and day types hold small unsigned values, so the clamp keeps a wild number
    // from wrapping into a valid one: 300 becomes 255 and -1 becomes 0, and ok() rejects both.
    year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(std::clamp(month, 0, 255))},
                       std::chrono::day{static_cast<unsigned>(std::clamp(day, 0, 255))}};
    if (!ymd.ok())
        return Result<DateTime>::Error("there is no day " + std::to_string(day) + " in month " + std::to_string(month) + " of " + std::to_string(year));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return Result<DateTime>::Error("the time of day is out of range");
    return DateTime(local_days{ymd} + hours{hour} + minutes{minute} + seconds{second});
}

Result<DateTime> DateTime::Parse(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test comes first because it guards the indexing of text[4] and text[7]. Hour,
    // minute and second stay 0 when only the date is given.
    bool date = text.size() >= 10 && text[4] == '-' && text[7] == '-' && ReadInt(text, 0, 4, y) && ReadInt(text, 5, 2, mo) && ReadInt(text, 8, 2, d);
    bool ok = date && (text.size() == 10 || (text.size() == 19 && (text[10] == 'T' || text[10] == ' ') && text[13] == ':' && text[16] == ':' &&
                                             ReadInt(text, 11, 2, h) && ReadInt(text, 14, 2, mi) && ReadInt(text, 17, 2, s)));
    if (!ok) return Result<DateTime>::Error("\"" + std::string(text) + "\" is not a date like 2025-03-14T10:00:00");
    return FromDate(y, mo, d, h, mi, s);
}

DateTime DateTime::Now() {
    if (fixedNow) return *fixedNow;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0. Its seconds may reach 60 in a leap second,
    // which FromDate would refuse, hence the cap at 59.
    auto made = FromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
    return made ? *made : DateTime();
}

void DateTime::SetFixedNow(std::optional<DateTime> at) { fixedNow = at; }

year_month_day DateTime::Ymd() const { return year_month_day{floor<days>(t_)}; }

int DateTime::Year() const { return static_cast<int>(Ymd().year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(Ymd().month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(Ymd().day())); }
int DateTime::Hour() const { return static_cast<int>(duration_cast<hours>(t_ - floor<days>(t_)).count()); }
// Subtracting the time floored to the hour leaves minutes and seconds, and the cast drops the
// seconds: 10:30:05 leaves 30:05, giving 30.
int DateTime::Minute() const { return static_cast<int>(duration_cast<minutes>(t_ - floor<hours>(t_)).count()); }
int DateTime::Second() const { return static_cast<int>((t_ - floor<minutes>(t_)).count()); }
int DateTime::DayOfWeek() const { return static_cast<int>(weekday{floor<days>(t_)}.c_encoding()); }
DateTime DateTime::Date() const { return DateTime(local_seconds{floor<days>(t_)}); }

DateTime DateTime::AddDays(int count) const {
    DateTime moved(t_ + days{count});
    if (moved.Year() < kMinYear || moved.Year() > kMaxYear || moved.t_ < local_days{year{kMinYear} / 1 / 1}) return *this;
    return moved;
}

DateTime DateTime::AddMonths(int count) const {
    year_month_day ymd = Ymd();
    // Month arithmetic carries into the year in both directions: November 2025 plus 3 is February
    // 2026.
    year_month target = year_month{ymd.year(), ymd.month()} + months{count};
    // Past either end of the range the date stays where it is (as AddDays does):
    // December 9999 has no next month.
    if (static_cast<int>(target.year()) < kMinYear || static_cast<int>(target.year()) > kMaxYear) return *this;
    // 31 January 2025 plus 1 month targets February, whose last day is 28, so min(31, 28) gives
    // the 28th. The time of day is added back below.
    day last = year_month_day_last{target.year(), month_day_last{target.month()}}.day();
    year_month_day moved{target.year(), target.month(), std::min(ymd.day(), last)};
    return DateTime(local_days{moved} + (t_ - floor<days>(t_)));
}

// Going through months gives 29 February the same treatment: one year on, it becomes 28 February.
DateTime DateTime::AddYears(int count) const { return AddMonths(count * 12); }

// The month must be 1 to 12; no check is made here.
int DateTime::DaysInMonth(int y, int m) {
    return static_cast<int>(static_cast<unsigned>(year_month_day_last{year{y}, month_day_last{month{static_cast<unsigned>(m)}}}.day()));
}

std::string DateTime::DateString() const {
    char buffer[16];
    // Zero padding keeps the widths Parse expects, so its output can be read back.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", Year(), Month(), Day());
    return buffer;
}

std::string DateTime::ToString() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", Year(), Month(), Day(), Hour(), Minute(), Second());
    return buffer;
}

}  // namespace clavis

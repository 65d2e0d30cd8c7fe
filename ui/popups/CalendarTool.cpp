#include "ui/popups/CalendarTool.h"

#include <algorithm>

namespace clavis {

void CalendarTool::CalendarDisplayData::InitCaledarDisplaydata(int32_t p_newDay, bool p_isPartOfMonth, const DateTime& p_newDateTime) {
    day = p_newDay;
    isPartOfMonth = p_isPartOfMonth;
    dateTime = p_newDateTime;
}

std::vector<CalendarTool::CalendarDisplayData> CalendarTool::GetNumberDaysOfAMonth(int32_t p_year, int32_t p_month, int32_t p_daymaxCount) {
    std::vector<CalendarDisplayData> cells(static_cast<size_t>(std::max(0, p_daymaxCount)));
    auto first = DateTime::FromDate(p_year, p_month, 1);
    if (!first) return cells;
    const DateTime marker = DateTime::Now().AddYears(-1000);
    const int w = first->DayOfWeek();
    const int n = DateTime::DaysInMonth(p_year, p_month);
    const int count = static_cast<int>(cells.size());
    // A count below w + n is the caller's fault: cells past the end are left out.
    for (int i = 0; i < n && w + i < count; ++i) cells[static_cast<size_t>(w + i)].InitCaledarDisplaydata(i + 1, true, first->AddDays(i));
    for (int k = 0; w + n + k < count; ++k) cells[static_cast<size_t>(w + n + k)].InitCaledarDisplaydata(k + 1, false, marker);
    // The month before (December of the year before for January, year 0 included).
    const int p = p_month == 1 ? DateTime::DaysInMonth(p_year - 1, 12) : DateTime::DaysInMonth(p_year, p_month - 1);
    for (int j = std::min(w, count) - 1; j >= 0; --j) cells[static_cast<size_t>(j)].InitCaledarDisplaydata(p - (w - 1 - j), false, marker);
    return cells;
}

}  // namespace clavis

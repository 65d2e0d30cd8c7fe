#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/DateTime.h"

namespace clavis {

// The month grid of the calendar: knows nothing of the user interface.
class CalendarTool {
public:
    // One cell of the grid.
    //   day            the number shown, 1 to 31
    //   isPartOfMonth  true only for the days of the requested month
    //   dateTime       a day of the month: that day at 00:00; any other cell: the
    //                  moment of the computation minus 1000 years, a marker date
    //                  that no click can deliver (never the neighbour month's date)
    class CalendarDisplayData {
    public:
        int32_t day = 0;
        bool isPartOfMonth = false;
        DateTime dateTime;

        void InitCaledarDisplaydata(int32_t p_newDay, bool p_isPartOfMonth, const DateTime& p_newDateTime);
    };

    // p_daymaxCount cells, Sunday to Saturday in runs of seven, the 1st of the
    // month in the first run: leading cells end the month before, trailing cells
    // count on from 1. p_daymaxCount must be at least the weekday of the 1st plus
    // the month's length (37 is always enough); the pop-up passes 42.
    static std::vector<CalendarDisplayData> GetNumberDaysOfAMonth(int32_t p_year, int32_t p_month, int32_t p_daymaxCount);
};

}  // namespace clavis

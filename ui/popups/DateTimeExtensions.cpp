#include "ui/popups/DateTimeExtensions.h"

#include <langinfo.h>
#include <locale.h>

namespace clavis {

namespace {

// The month's name from the environment's LC_TIME locale, read without touching
// the process's global locale.
std::string MonthName(const DateTime& dateTime, bool abbreviated) {
    int index = dateTime.Month() - 1;
    nl_item item = static_cast<nl_item>((abbreviated ? ABMON_1 : MON_1) + index);
    locale_t culture = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!culture) culture = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    std::string name = culture ? nl_langinfo_l(item, culture) : "";
    if (culture) freelocale(culture);
    return name;
}

}  // namespace

std::string DateTimeExtensions::ToShortMonthName(const DateTime& dateTime) { return MonthName(dateTime, true); }
std::string DateTimeExtensions::ToMonthName(const DateTime& dateTime) { return MonthName(dateTime, false); }

}  // namespace clavis

#pragma once
#include <string>

#include "engine/core/DateTime.h"

namespace clavis {

// Month names of a date in the current culture: the system locale's LC_TIME (as
// LANG, LC_ALL or LC_TIME give it), so LANG=de_DE.UTF-8 gives "Mär" and "März".
// Under the C locale, or a locale the system lacks, the English names.
class DateTimeExtensions {
public:
    static std::string ToShortMonthName(const DateTime& dateTime);
    static std::string ToMonthName(const DateTime& dateTime);
};

}  // namespace clavis

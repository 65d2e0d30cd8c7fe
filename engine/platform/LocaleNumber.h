#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace clavis {

// Decimal numbers as the user writes them: in the numeric conventions of the
// user's locale (LC_ALL, LC_NUMERIC or LANG), so "2,5" under a German locale and
// "2.5" under an English one. The whole text must be the number (spaces around it
// are allowed); hexadecimal forms, infinities and NaN are not numbers here.
std::optional<double> ParseLocaleDecimal(std::string_view text);
// The same in a named locale ("de_DE.UTF-8"; "" is the user's); nothing when the
// locale is not installed.
std::optional<double> ParseDecimalInLocale(std::string_view text, const char* localeName);

// The decimal separator of the user's locale ("." or "," mostly).
std::string LocaleDecimalSeparator();

}  // namespace clavis

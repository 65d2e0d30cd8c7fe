#include "engine/platform/LocaleNumber.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cmath>

namespace clavis {

namespace {

// A numeric locale for one call, freed at the end of it; the C locale when the
// user's cannot be loaded.
class NumericLocale {
public:
    explicit NumericLocale(const char* name) {
        locale_ = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
        if (!locale_ && name[0] == '\0') locale_ = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    }
    ~NumericLocale() {
        if (locale_) freelocale(locale_);
    }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    locale_t Get() const { return locale_; }

private:
    locale_t locale_ = static_cast<locale_t>(0);
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<double> ParseDecimalInLocale(std::string_view text, const char* localeName) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // strtod also reads "0x1p3", "inf" and "nan": none of them is what a person
    // means by a decimal number. Only digits, signs, separators and an exponent.
    for (char c : text)
        if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I') return std::nullopt;
    NumericLocale locale(localeName);
    if (!locale.Get()) return std::nullopt;
    std::string copy(text);  // strtod needs the end marked
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, locale.Get());
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> ParseLocaleDecimal(std::string_view text) { return ParseDecimalInLocale(text, ""); }

std::string LocaleDecimalSeparator() {
    NumericLocale locale("");
    if (!locale.Get()) return ".";
    const char* radix = nl_langinfo_l(RADIXCHAR, locale.Get());
    return radix && *radix ? radix : ".";
}

}  // namespace clavis

#include "engine/core/FloatText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace clavis {

// Standard libraries without floating-point <charconv> (the browser build's) fall back to
// the C functions. Their C library has no locales, so '.' is always the decimal point.
#if defined(__cpp_lib_to_chars)
#define CLAVIS_FLOAT_CHARCONV 1
#endif

bool ParseFloatText(std::string_view text, float& value) {
    if (text.empty()) return false;
#ifdef CLAVIS_FLOAT_CHARCONV
    const char* end = text.data() + text.size();
    float parsed = 0;
    auto [ptr, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || ptr != end || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
#else
    // strtof skips leading spaces and reads hexadecimal and "inf": from_chars does not.
    char first = text.front();
    if (first != '-' && first != '.' && (first < '0' || first > '9')) return false;
    for (char c : text)
        if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I') return false;
    std::string copy(text);
    char* end = nullptr;
    float parsed = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
#endif
}

std::string FloatText(float value) {
    char text[48];
#ifdef CLAVIS_FLOAT_CHARCONV
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
#else
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
#endif
}

}  // namespace clavis

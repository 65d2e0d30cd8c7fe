#pragma once
#include <string>
#include <string_view>

namespace clavis {

// Reads a whole, finite decimal number the way C++ source writes it ("2.5", "-1e3"),
// whatever the user's locale. False for anything else: trailing characters, a leading
// '+' or space, hexadecimal, infinities and NaN.
bool ParseFloatText(std::string_view text, float& value);

// The shortest text that ParseFloatText reads back as exactly `value`.
std::string FloatText(float value);

}  // namespace clavis

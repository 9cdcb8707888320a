// Reading a number out of text the way the page's settings expect: a page may
// send "12.5" or " 12.5 dB" where a number belongs.
#pragma once

#include <string_view>

// The number that the text begins with: leading white space is skipped, then
// the longest decimal number with optional sign, fraction and exponent is
// read; 0 when the text begins with no number. Hexadecimal, "inf" and "nan"
// are not numbers here, so the result is never NaN; a magnitude too large for
// a double reads as an infinity of its sign. Independent of the C locale,
// which a GUI toolkit in the host may have switched to a decimal comma.
double leadingNumber(std::string_view text) noexcept;

// Clamps with the upper bound tested first and the lower bound last; an
// infinity lands on its bound. A NaN would pass both tests, so callers keep it
// out.
inline double clampUpperFirst(double value, double lower, double upper) noexcept {
    if (value > upper) value = upper;
    if (value < lower) value = lower;
    return value;
}

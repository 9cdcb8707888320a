/*
 * Reads the number at the start of a text in two passes. A hand-written scan first finds where the
 * sign, mantissa and exponent end, which keeps out forms such as "inf" that the library parser
 * would accept. std::from_chars then converts exactly that span, and a result it reports as out of
 * range is settled as infinity or zero from the scanned parts.
 */
#include "bridge/numeric_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decides overflow against underflow for a decimal that from_chars found out
// of range: the power of ten of its first significant digit says which.
bool overflows(std::string_view mantissa, long exponent) noexcept {
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::string_view integerPart = mantissa.substr(0, point);
    long position = 0;
    const std::size_t firstInInteger = integerPart.find_first_not_of('0');
    if (firstInInteger != std::string_view::npos) {
        // With a non-zero integer part the position is its digit count less one, leading zeros
        // aside: "00123" gives 5 - 2 - 1 = 2.
        position = static_cast<long>(integerPart.size() - firstInInteger) - 1;
    } else {
        const std::string_view fraction = mantissa.substr(std::min(point + 1, mantissa.size()));
        const std::size_t firstInFraction = fraction.find_first_not_of('0');
        if (firstInFraction == std::string_view::npos) return false;
        // Below one the position is negative: "0.001" has two zeros after the point, giving -3.
        position = -static_cast<long>(firstInFraction) - 1;
    }
    // Zero is a sufficient dividing line because only out-of-range values get here, far from it on
    // either side: "12e400" gives 401, "0.001e-400" gives -403.
    return position + exponent > 0;
}

}  // namespace

double leadingNumber(std::string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size && isSpace(text[i])) ++i;

    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < size && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < size && text[i] == '.') {
        std::size_t j = i + 1;
        std::size_t fractionDigits = 0;
        while (j < size && isDigit(text[j])) {
            ++j;
            ++fractionDigits;
        }
        // The point is taken only with a digit on either side, so "5." and ".5" are numbers and a
        // lone "." is not.
        if (digits + fractionDigits > 0) i = j;
        digits += fractionDigits;
    }
    if (digits == 0) return 0.0;
    const std::size_t mantissaEnd = i;

    // An exponent counts only when at least one digit follows its marker, as
    // in "1e" or "2e+" the number is just the mantissa.
    long exponent = 0;
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < size && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < size && isDigit(text[j])) {
            while (j < size && isDigit(text[j])) {
                // Further digits are still consumed but no longer added, so the exponent stays at
                // or below 9,999,999 and cannot overflow a long.
                if (exponent < 1'000'000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (negativeExponent) exponent = -exponent;
            i = j;
        }
    }

    double magnitude = 0.0;
    // The span starts after the sign because from_chars rejects a leading plus.
    const char *first = text.data() + mantissaStart;
    const char *last = text.data() + i;
    const std::from_chars_result result = std::from_chars(first, last, magnitude, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const std::string_view mantissa(first, mantissaEnd - mantissaStart);
        magnitude = overflows(mantissa, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -magnitude : magnitude;
}

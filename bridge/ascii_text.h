// Character classes for protocol text (URLs, header fields, hexadecimal
// colours). The C library's classes follow the process locale, which a GUI
// toolkit in the host may have set to one where bytes above 127 are letters.
#pragma once

inline constexpr bool isAsciiAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline constexpr bool isAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }
inline constexpr bool isAsciiAlnum(char c) noexcept { return isAsciiAlpha(c) || isAsciiDigit(c); }
inline constexpr bool isAsciiSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline constexpr char asciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

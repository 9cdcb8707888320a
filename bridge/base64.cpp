#include "bridge/base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotInAlphabet);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::size_t digits = 0;
    std::size_t padding = 0;
    std::uint32_t group = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const std::uint8_t value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet) continue;
        // Padding ends the data; a digit after it means the text was cut and
        // joined, not one encoding.
        if (padding > 0) return std::nullopt;
        group = (group << 6) | value;
        ++digits;
        if (digits % 4 == 0) {
            bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
            bytes.push_back(static_cast<char>(group & 0xFF));
            group = 0;
        }
    }
    // Whole groups with at most two "=" leave two or three digits, never
    // one, which could not make a byte.
    if ((digits + padding) % 4 != 0 || padding > 2) return std::nullopt;
    if (digits % 4 == 2) {
        bytes.push_back(static_cast<char>((group >> 4) & 0xFF));
    } else if (digits % 4 == 3) {
        bytes.push_back(static_cast<char>((group >> 10) & 0xFF));
        bytes.push_back(static_cast<char>((group >> 2) & 0xFF));
    }
    return bytes;
}

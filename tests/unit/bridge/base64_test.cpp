// Base64 from pages: unknown characters are skipped, and only text that
// still forms whole, properly padded groups decodes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/base64.h"

namespace {

// Optional, so that an empty result and a refusal stay distinct: the rows "" and "!!!!" expect
// empty bytes, not nothing.
struct DecodeCase {
    const char *text;
    std::optional<std::string> bytes;
};

// The URL-safe digits - and _ count as outside the alphabet here. The row with zero bytes gives
// its length, since a plain literal would end at the first one.
TEST(Base64, DecodesSkippingCharactersOutsideTheAlphabet) {
    const DecodeCase cases[] = {
        {"aGVsbG8=", "hello"},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"", ""},
        {"aGVs\nbG8=", "hello"},
        {"aGVs\r\nbG8=\r\n", "hello"},
        {" aG Vs bG8= ", "hello"},
        {"aGV*sb-G8_=", "hello"},
        {"!!!!", ""},
        {"AP8A/w==", std::string("\x00\xff\x00\xff", 4)},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const DecodeCase &c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
}

TEST(Base64, RefusesTextThatDoesNotFormWholeGroups) {
    for (const char *text : {"aGVsbG8", "Y", "YQ", "YQ=", "YWJjZ", "a===", "====", "YQ==YQ==", "YQ=x", "YWJj="}) {
        EXPECT_EQ(decodeBase64(text), std::nullopt) << text;
    }
}

TEST(Base64, DecodesEveryByteValue) {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Past the end this reads 0, which fills the low bits of the last group.
        const auto at = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
        const unsigned group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        // One byte left gives 4 / 3 + 1 = 2 digits, two give 3, and three give 5, capped at 4. As
        // 256 is 85 × 3 + 1, the text ends in two digits and "==".
        const std::size_t digits = std::min<std::size_t>(4, (bytes.size() - i) * 4 / 3 + 1);
        for (std::size_t d = 0; d < 4; ++d) text.push_back(d < digits ? kAlphabet[(group >> (18 - 6 * d)) & 63] : '=');
    }
    EXPECT_EQ(decodeBase64(text), bytes);
}

}  // namespace

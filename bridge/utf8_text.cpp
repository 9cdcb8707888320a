/*
 * Checks UTF-8 and measures or cuts it in UTF-16 code units, in one pass over the bytes and
 * without decoding a code point. The validator keeps its state between calls, so a sequence may be
 * split across two pieces. The measuring and cutting functions judge by lead bytes and do not
 * check the continuation bytes themselves.
 */
#include "bridge/utf8_text.h"

namespace {

// Bytes of the sequence a lead byte opens, 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char lead) noexcept {
    if (lead < 0x80) return 1;
    // C0 and C1 could only open overlong forms and F5 to FF code points past U+10FFFF, so they
    // fall through to 0, as the continuation bytes 80 to BF do.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

void Utf8Validator::feed(std::string_view bytes) noexcept {
    for (const char c : bytes) {
        if (failed_) return;
        const auto byte = static_cast<unsigned char>(c);
        if (pending_ > 0) {
            if (byte < lower_ || byte > upper_) {
                failed_ = true;
                return;
            }
            // Only the second byte has a narrowed range: E0 80 fails because 80 is below A0, while
            // after E0 A0 the third byte may again be 80 to BF.
            lower_ = 0x80;
            upper_ = 0xBF;
            --pending_;
            continue;
        }
        const std::size_t length = sequenceLength(byte);
        if (length == 0) {
            failed_ = true;
            return;
        }
        pending_ = static_cast<int>(length) - 1;
        // The second byte's range rules out overlong forms (E0, F0),
        // surrogates (ED) and code points past U+10FFFF (F4).
        if (byte == 0xE0) lower_ = 0xA0;
        if (byte == 0xED) upper_ = 0x9F;
        if (byte == 0xF0) lower_ = 0x90;
        if (byte == 0xF4) upper_ = 0x8F;
    }
}

bool isValidUtf8(std::string_view text) noexcept {
    Utf8Validator validator;
    validator.feed(text);
    return validator.valid();
}

std::size_t utf16Length(std::string_view utf8) noexcept {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;  // continuation
        // A four-byte lead means a surrogate pair: F0 9F 98 80 counts 2 for F0 and nothing for the
        // rest.
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string_view cutToUtf16Units(std::string_view utf8, std::size_t maxUnits) noexcept {
    std::size_t units = 0;
    std::size_t end = 0;
    while (end < utf8.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(utf8[end]));
        if (length == 0 || end + length > utf8.size()) break;
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > maxUnits) break;
        units += width;
        end += length;
    }
    return utf8.substr(0, end);
}

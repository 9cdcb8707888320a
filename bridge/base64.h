// Base64 from pages, decoded the lenient way the page services expect:
// characters outside the alphabet (line breaks, spaces, anything else) are
// skipped, so a page can send wrapped or decorated text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The decoded bytes, or nothing when the text does not decode: once unknown
// characters are skipped, the alphabet characters and the "=" padding must
// together come in whole groups of four, with at most two "=" and none but
// "=" after the first. Text with no alphabet characters decodes to no bytes.
std::optional<std::string> decodeBase64(std::string_view text);

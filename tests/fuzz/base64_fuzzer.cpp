// Base64 from a page: any text decodes or is refused, and a decoding is
// never longer than three bytes for every four characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<std::string> bytes = decodeBase64(text);
    if (bytes && bytes->size() > size / 4 * 3) std::abort();
    return 0;
}

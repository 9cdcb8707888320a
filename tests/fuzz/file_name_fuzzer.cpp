// Whatever name a page sends, the cleaned name stays one plain file name:
// no folder separator, no colon, no NUL, never "." or "..", never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/support_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view name(reinterpret_cast<const char *>(data), size);
    const std::string clean = sanitizeFileName(name, "sample.wav");
    if (clean.empty() || clean == "." || clean == ".." ||
        clean.find_first_of(std::string_view("/:\0", 3)) != std::string::npos) {
        std::abort();
    }
    return 0;
}

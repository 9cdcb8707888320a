// Accent colours from a page: any text gives a colour whose components are
// finite and within 0 … 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/drag_out.h"

namespace {
bool unit(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const Rgba colour = colorFromHexString(text);
    if (!unit(colour.red) || !unit(colour.green) || !unit(colour.blue) || !unit(colour.alpha)) {
        std::abort();
    }
    return 0;
}

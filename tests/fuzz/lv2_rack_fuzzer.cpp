// Any bytes as the LV2 plug-in's rack text, as a session file or a host's
// patch:Set may bring it: laying it out never crashes, the rack it leaves
// reads back as text that lays out the same rack again, and a block rendered
// with it is finite and within full scale.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/dsp_block.h"
#include "formats/lv2/plugin/rack_text.h"
#include "tests/fuzz/render_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    OwnedLiveBlock instance;
    applyRackText(std::string_view(reinterpret_cast<const char *>(data), size), instance.view());
    const std::string told = rackText(instance.view());
    OwnedLiveBlock again;
    if (!applyRackText(told, again.view()) || rackText(again.view()) != told) std::abort();

    abortUnlessRenderStaysInFullScale(instance.view());
    return 0;
}

// Any channel, any bytes as the JSON body, through the headless page-message
// entry; then one block is rendered with whatever the message left in the
// settings and the rack, and every output sample must be finite and within
// full scale.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "bridge/headless_entry.h"
#include "tests/fuzz/render_check.h"

namespace {

const char *const kChannels[] = {"dspParam", "dspRack",    "touchId",    "cacheSample",
                                 "nativeDrag", "openPlugin", "nativeHttp", "DSPPARAM", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // Services that would touch the network, windows or files stay the
    // do-nothing defaults; only the settings and the rack matter here.
    setHeadlessServices(nullptr);
    const char *channel = kChannels[data[0] % std::size(kChannels)];
    const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
    OrvelinVarovPostPageMessage(channel, body.c_str());

    abortUnlessRenderStaysInFullScale(processWideBlock());
    return 0;
}

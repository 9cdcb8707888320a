// Any channel, any bytes as the JSON body, through the headless page-message
// entry; then one block is rendered with whatever the message left in the
// settings and the rack, and every output sample must be finite and within
// full scale.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/headless_entry.h"
#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/render_cycle.h"

namespace {

const char *const kChannels[] = {"dspParam", "dspRack",    "touchId",    "cacheSample",
                                 "nativeDrag", "openPlugin", "nativeHttp", "DSPPARAM", ""};

EngineState &engine() {
    static EngineState *state = [] {
        auto *s = new EngineState;
        engineInit(*s, 44100.0, 512);
        return s;
    }();
    return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // Services that would touch the network, windows or files stay the
    // do-nothing defaults; only the settings and the rack matter here.
    setHeadlessServices(nullptr);
    const char *channel = kChannels[data[0] % std::size(kChannels)];
    const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
    OrvelinVarovPostPageMessage(channel, body.c_str());

    std::vector<float> left(512);
    std::vector<float> right(512);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = 1.5f * std::sin(0.05f * static_cast<float>(i));
        right[i] = -left[i];
    }
    renderCycle(engine(), processWideBlock(), left.data(), right.data(), 512, 44100.0);
    for (size_t i = 0; i < left.size(); ++i) {
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]) || std::fabs(left[i]) > 1.0f ||
            std::fabs(right[i]) > 1.0f) {
            std::abort();
        }
    }
    return 0;
}

// Any bytes as the LV2 plug-in's rack text, as a session file or a host's
// patch:Set may bring it: laying it out never crashes, the rack it leaves
// reads back as text that lays out the same rack again, and a block rendered
// with it is finite and within full scale.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/render_cycle.h"
#include "lv2/rack_text.h"

namespace {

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
    OwnedLiveBlock instance;
    applyRackText(std::string_view(reinterpret_cast<const char *>(data), size), instance.view());
    const std::string told = rackText(instance.view());
    OwnedLiveBlock again;
    if (!applyRackText(told, again.view()) || rackText(again.view()) != told) std::abort();

    std::vector<float> left(512), right(512);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = 1.5f * std::sin(0.05f * static_cast<float>(i));
        right[i] = -left[i];
    }
    renderCycle(engine(), instance.view(), left.data(), right.data(), 512, 44100.0);
    for (size_t i = 0; i < left.size(); ++i) {
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]) || std::fabs(left[i]) > 1.0f ||
            std::fabs(right[i]) > 1.0f) {
            std::abort();
        }
    }
    return 0;
}

// What every fuzz target that reaches the engine checks last: one block of a
// loud test tone rendered with the settings and rack the input left must be
// finite and within full scale. Anything else aborts, which libFuzzer reports.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/render_cycle.h"

inline void abortUnlessRenderStaysInFullScale(const LiveBlock &live) {
    static EngineState *engine = [] {
        auto *state = new EngineState;
        engineInit(*state, 44100.0, 512);
        return state;
    }();
    std::vector<float> left(512);
    std::vector<float> right(512);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = 1.5f * std::sin(0.05f * static_cast<float>(i));
        right[i] = -left[i];
    }
    renderCycle(*engine, live, left.data(), right.data(), 512, 44100.0);
    for (size_t i = 0; i < left.size(); ++i) {
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]) || std::fabs(left[i]) > 1.0f ||
            std::fabs(right[i]) > 1.0f) {
            std::abort();
        }
    }
}

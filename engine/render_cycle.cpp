#include "engine/render_cycle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/call_values.h"
#include "engine/cpu_dispatch.h"
#include "engine/dsp_block.h"
#include "engine/float_environment.h"
#include "engine/halftime.h"
#include "engine/meters.h"
#include "engine/modules.h"

namespace {

// Calls `call` with the index of a row of the module table as a compile-time
// constant, so that the row's function is called directly and may inline, as
// in a switch over the kinds written out by hand; a call through the row's
// pointer never could.
template <typename Call, size_t... Row>
[[gnu::always_inline]] inline void withRow(uint8_t row, Call &&call, std::index_sequence<Row...>) {
    (void)((static_cast<size_t>(row) == Row && (call(std::integral_constant<size_t, Row>{}), true)) ||
           ...);
}

template <typename Call>
[[gnu::always_inline]] inline void withRow(uint8_t row, Call &&call) {
    withRow(row, call, std::make_index_sequence<kModules.size()>{});
}

// The modules that run in this call, in slot order, as rows of the module
// table, read once per call.
struct RackPlan {
    std::array<uint8_t, kMaxRackSlots> rows{};
    int32_t count = 0;
    // No state shared between two slots: each module then owns its part of
    // the state, so running the rack one module at a time over a run of
    // frames gives the very same samples as running it one frame at a time.
    // A kind twice, or two kinds of one state owner (tune and polish share
    // the input high-pass memory), need their frames interleaved.
    bool sharesNoState = true;
    bool hasHalftime = false;
};

RackPlan planRack(const EngineState &state, const CallValues &values, const RackSlots &rackSlots) {
    RackPlan plan;
    if (values.bypassNow) return plan;
    const int32_t slots = std::clamp(values.rackCountNow, 0, kMaxRackSlots);
    for (int32_t s = 0; s < slots; ++s) {
        const RackSlot &slot = rackSlots[static_cast<size_t>(s)];
        if (!slot.active.load()) continue;
        const ModuleRow *row = moduleRow(static_cast<RackKind>(slot.kind.load()));
        if (row == nullptr || !moduleCanRun(*row, state)) continue;
        for (int32_t k = 0; k < plan.count; ++k) {
            if (kModules[plan.rows[static_cast<size_t>(k)]].stateOwner == row->stateOwner) {
                plan.sharesNoState = false;
            }
        }
        plan.hasHalftime = plan.hasHalftime || row->kind == RackKind::Halftime;
        plan.rows[static_cast<size_t>(plan.count++)] = static_cast<uint8_t>(row - kModules.data());
    }
    return plan;
}

// The module of a row, on one frame, and over a run of frames in place.
StereoPair runFrame(uint8_t row, EngineState &state, const CallValues &values, StereoPair x,
                    float &minGain) {
    withRow(row, [&](auto index) {
        if constexpr (kModules[index].processesSound) x = kModules[index].frame(state, values, x, minGain);
    });
    return x;
}

// Kept out of the render's processor-specific builds: inlined there, a module
// whose run calls its per-frame function (saturator, polish) took twice as
// long in engine_bench.
[[gnu::noinline]] void runOverRun(uint8_t row, EngineState &state, const CallValues &values,
                                  float *left, float *right, uint32_t frames, RackInput input,
                                  float &minGain) {
    withRow(row, [&](auto index) {
        if constexpr (kModules[index].processesSound) {
            kModules[index].run(state, values, left, right, frames, input, minGain);
        }
    });
}

// Frames per run when the rack goes one module at a time: the run's input
// copy for the half-time history stays on the stack.
constexpr uint32_t kRunFrames = 64;

}  // namespace

// Built for AVX2 as well, picked by the processor when the library loads;
// both builds do the same arithmetic in the same order.
ORVELIN_ALSO_FOR_AVX2 void renderCycle(
    EngineState &state, const LiveBlock &live, float *left, float *right, uint32_t frames,
    double outputSampleRate) {
    const DenormalsAsZero denormalsAsZero;
    CallValues values = computeCallValues(readSettingsSnapshot(live), outputSampleRate, state);
    values.published = &live.dsp;
    noteSegmenterBeginCall(state.notes);
    const RackPlan plan = planRack(state, values, live.rackSlots);
    MeterSums sums;
    float minGain = 1.0f;
    // The band filters run in locals for the call, so the loop keeps them in
    // registers instead of reloading them around every store to the buffers.
    BandFilters bands = loadBandFilters(state.bandState, values.bandCoef);
    const bool keepsHistory = !state.halfHistoryL.empty();
    // Half-time in the rack writes the history itself, frame by frame, from
    // a copy of the run's input; otherwise the first pass writes it.
    const bool historyInRack = keepsHistory && plan.hasHalftime;
    const bool historyFirst = keepsHistory && !plan.hasHalftime;

    for (uint32_t start = 0; start < frames; start += kRunFrames) {
        const uint32_t count = std::min(kRunFrames, frames - start);
        float *l = left + start;
        float *r = right + start;
        std::array<float, kRunFrames> inputL;
        std::array<float, kRunFrames> inputR;
        for (uint32_t i = 0; i < count; ++i) {
            // A NaN or infinite input sample would stay in every delay line
            // and filter memory it reaches for the rest of the session; it is
            // taken as silence before anything hears it.
            float xl = std::isfinite(l[i]) ? l[i] : 0.0f;
            float xr = std::isfinite(r[i]) ? r[i] : 0.0f;
            meterBandStep(bands, xl, xr);
            if (historyInRack) {
                inputL[i] = xl;
                inputR[i] = xr;
            } else if (historyFirst) {
                recordHistory(state, xl, xr);
                advanceHistory(state);
            }
            l[i] = xl;
            r[i] = xr;
        }

        const RackInput input{inputL.data(), inputR.data()};
        if (plan.sharesNoState) {
            for (int32_t s = 0; s < plan.count; ++s) {
                runOverRun(plan.rows[static_cast<size_t>(s)], state, values, l, r, count, input,
                           minGain);
            }
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                if (historyInRack) recordHistory(state, input.left[i], input.right[i]);
                StereoPair x{l[i], r[i]};
                for (int32_t s = 0; s < plan.count; ++s) {
                    x = runFrame(plan.rows[static_cast<size_t>(s)], state, values, x, minGain);
                }
                if (historyInRack) advanceHistory(state);
                l[i] = x.l;
                r[i] = x.r;
            }
        }
        // The written frames: clamped to full scale, and into the meter sums.
        clampAndSumRun(sums, l, r, count);
    }
    // Copies go out, so the sums and filters themselves never leave the
    // function and stay in registers through the loops, calls to the modules
    // included.
    MeterSums total = sums;
    const BandFilters filters = bands;
    storeBandFilters(filters, state.bandState, total);
    publishMeters(live.dsp, total, frames, minGain);
    noteSegmenterEndCall(state.notes, frames);
}

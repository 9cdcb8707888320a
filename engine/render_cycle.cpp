#include "engine/render_cycle.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/call_values.h"
#include "engine/compressor.h"
#include "engine/cpu_dispatch.h"
#include "engine/dsp_block.h"
#include "engine/float_environment.h"
#include "engine/halftime.h"
#include "engine/meters.h"
#include "engine/playback_sim.h"
#include "engine/polish.h"
#include "engine/reverb.h"
#include "engine/saturator.h"
#include "engine/tune.h"

namespace {

// Each module runs only when its guard holds; the guards protect an instance
// whose buffers were never sized.
bool slotRuns(RackKind kind, const EngineState &state) {
    switch (kind) {
        case RackKind::Tune:
            return state.shiftBufferL.size() >= 4096;
        case RackKind::Reverb:
            return state.preDelayL.size() >= 65 && state.delayL.size() >= 65;
        case RackKind::Halftime:
            return state.halfHistoryL.size() >= 4097;
        case RackKind::Comp:
        case RackKind::Saturacja:
        case RackKind::Mix:
        case RackKind::Meter:
            return true;
        default:
            return false;
    }
}

StereoPair runSlot(RackKind kind, EngineState &state, const CallValues &values, StereoPair x,
                   float &minGain) {
    switch (kind) {
        case RackKind::Tune:
            return processTune(state, values, x);
        case RackKind::Comp:
            return processCompressor(state, values, x, minGain);
        case RackKind::Saturacja:
            return processSaturator(state, values, x);
        case RackKind::Reverb:
            return processReverb(state, values, x);
        case RackKind::Halftime:
            return processHalftime(state, values, x);
        case RackKind::Mix:
            return processPolish(state, values, x);
        case RackKind::Meter:
            return processPlaybackSim(state, values, x);
        default:
            return x;
    }
}

// The modules that run in this call, in slot order, read once per call.
struct RackPlan {
    std::array<RackKind, kMaxRackSlots> kinds{};
    int32_t count = 0;
    // No state shared between two slots: each module then owns its part of
    // the state, so running the rack one module at a time over a run of
    // frames gives the very same samples as running it one frame at a time.
    // A kind twice, or tune and polish together (they share the input
    // high-pass memory), need their frames interleaved.
    bool sharesNoState = true;
    bool hasHalftime = false;
};

// The module whose state a kind works on.
RackKind stateOwner(RackKind kind) { return kind == RackKind::Mix ? RackKind::Tune : kind; }

RackPlan planRack(const EngineState &state, const CallValues &values, const RackSlots &rackSlots) {
    RackPlan plan;
    if (values.bypassNow) return plan;
    const int32_t slots = std::clamp(values.rackCountNow, 0, kMaxRackSlots);
    for (int32_t s = 0; s < slots; ++s) {
        const RackSlot &slot = rackSlots[static_cast<size_t>(s)];
        if (!slot.active.load()) continue;
        const auto kind = static_cast<RackKind>(slot.kind.load());
        if (!slotRuns(kind, state)) continue;
        for (int32_t k = 0; k < plan.count; ++k) {
            if (stateOwner(plan.kinds[static_cast<size_t>(k)]) == stateOwner(kind)) {
                plan.sharesNoState = false;
            }
        }
        plan.hasHalftime = plan.hasHalftime || kind == RackKind::Halftime;
        plan.kinds[static_cast<size_t>(plan.count++)] = kind;
    }
    return plan;
}

// The half-time history holds the rack's input. It is written for a frame
// just before the rack hears that frame, and its write position moves on
// just after.
struct HistoryRun {
    const float *left;
    const float *right;
};

void recordHistory(EngineState &state, float l, float r) {
    state.halfHistoryL[static_cast<size_t>(state.halfWriteIndex)] = l;
    state.halfHistoryR[static_cast<size_t>(state.halfWriteIndex)] = r;
}

void advanceHistory(EngineState &state) {
    if (++state.halfWriteIndex >= static_cast<int32_t>(state.halfHistoryL.size())) {
        state.halfWriteIndex = 0;
    }
}

template <typename Step>
[[gnu::always_inline]] inline void runModule(float *left, float *right, uint32_t frames, Step step) {
    for (uint32_t i = 0; i < frames; ++i) {
        const StereoPair y = step(StereoPair{left[i], right[i]});
        left[i] = y.l;
        right[i] = y.r;
    }
}

// One module over a run of frames, in place. Half-time records the history
// itself, frame by frame, from the rack's input.
void runModuleOverRun(RackKind kind, EngineState &state, const CallValues &values, float *left,
                      float *right, uint32_t frames, HistoryRun input, float &minGain) {
    switch (kind) {
        case RackKind::Tune:
            return processTuneRun(state, values, left, right, frames);
        case RackKind::Comp:
            return processCompressorRun(state, values, left, right, frames, minGain);
        case RackKind::Saturacja:
            return runModule(left, right, frames, [&](StereoPair x) { return processSaturator(state, values, x); });
        case RackKind::Reverb:
            return processReverbRun(state, values, left, right, frames);
        case RackKind::Halftime:
            for (uint32_t i = 0; i < frames; ++i) {
                recordHistory(state, input.left[i], input.right[i]);
                const StereoPair y = processHalftime(state, values, StereoPair{left[i], right[i]});
                advanceHistory(state);
                left[i] = y.l;
                right[i] = y.r;
            }
            return;
        case RackKind::Mix:
            return runModule(left, right, frames, [&](StereoPair x) { return processPolish(state, values, x); });
        case RackKind::Meter:
            return runModule(left, right, frames, [&](StereoPair x) { return processPlaybackSim(state, values, x); });
        default:
            return;
    }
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

        const HistoryRun input{inputL.data(), inputR.data()};
        if (plan.sharesNoState) {
            for (int32_t s = 0; s < plan.count; ++s) {
                runModuleOverRun(plan.kinds[static_cast<size_t>(s)], state, values, l, r, count,
                                 input, minGain);
            }
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                if (historyInRack) recordHistory(state, input.left[i], input.right[i]);
                StereoPair x{l[i], r[i]};
                for (int32_t s = 0; s < plan.count; ++s) {
                    x = runSlot(plan.kinds[static_cast<size_t>(s)], state, values, x, minGain);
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

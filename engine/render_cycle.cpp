#include "engine/render_cycle.h"

#include <algorithm>
#include <cmath>

#include "engine/call_values.h"
#include "engine/compressor.h"
#include "engine/cpu_dispatch.h"
#include "engine/dsp_block.h"
#include "engine/halftime.h"
#include "engine/meters.h"
#include "engine/playback_sim.h"
#include "engine/polish.h"
#include "engine/reverb.h"
#include "engine/saturator.h"
#include "engine/tune.h"

namespace {

// Tails and filter memories that decay towards silence pass through the
// subnormal range, where every operation costs many times its usual time.
// For the render call, subnormal results are flushed to zero and subnormal
// inputs read as zero, as audio software does; the host's own setting is
// put back afterwards. Only values below 1.2e-38 (−758 dBFS) are affected.
class DenormalsAsZero {
public:
    DenormalsAsZero() : saved_(__builtin_ia32_stmxcsr()) {
        __builtin_ia32_ldmxcsr(saved_ | kFlushToZero | kDenormalsAreZero);
    }
    ~DenormalsAsZero() { __builtin_ia32_ldmxcsr(saved_); }
    DenormalsAsZero(const DenormalsAsZero &) = delete;
    DenormalsAsZero &operator=(const DenormalsAsZero &) = delete;

private:
    static constexpr unsigned kFlushToZero = 1u << 15;
    static constexpr unsigned kDenormalsAreZero = 1u << 6;
    unsigned saved_;
};

// Each module runs only when its guard holds; the guards protect an instance
// whose buffers were never sized.
StereoPair runSlot(RackKind kind, EngineState &state, const CallValues &values, StereoPair x,
                   float &minGain) {
    switch (kind) {
        case RackKind::Tune:
            return state.shiftBufferL.size() >= 4096 ? processTune(state, values, x) : x;
        case RackKind::Comp:
            return processCompressor(state, values, x, minGain);
        case RackKind::Saturacja:
            return processSaturator(values, x);
        case RackKind::Reverb:
            return state.preDelayL.size() >= 65 && state.delayL.size() >= 65
                       ? processReverb(state, values, x)
                       : x;
        case RackKind::Halftime:
            return state.halfHistoryL.size() >= 4097 ? processHalftime(state, values, x) : x;
        case RackKind::Mix:
            return processPolish(state, values, x);
        case RackKind::Meter:
            return processPlaybackSim(state, values, x);
        default:
            return x;
    }
}

}  // namespace

// Built for AVX2 as well, picked by the processor when the library loads;
// both builds do the same arithmetic in the same order.
ORVELIN_ALSO_FOR_AVX2 void renderCycle(
    EngineState &state, float *left, float *right, uint32_t frames,
    double outputSampleRate) {
    const DenormalsAsZero denormalsAsZero;
    const CallValues values = computeCallValues(readSettingsSnapshot(), outputSampleRate, state);
    MeterSums sums;
    float minGain = 1.0f;
    // The band filters run in locals for the call, so the loop keeps them in
    // registers instead of reloading them around every store to the buffers.
    BandFilters bands = loadBandFilters(state.bandState, values.bandCoef);
    const bool recordHistory = !state.halfHistoryL.empty();
    const auto historyLength = static_cast<int32_t>(state.halfHistoryL.size());

    for (uint32_t i = 0; i < frames; ++i) {
        // A NaN or infinite input sample would stay in every delay line and
        // filter memory it reaches for the rest of the session; it is taken
        // as silence before anything hears it.
        StereoPair x{std::isfinite(left[i]) ? left[i] : 0.0f,
                     std::isfinite(right[i]) ? right[i] : 0.0f};
        meterBandStep(bands, x.l, x.r);
        if (recordHistory) {
            state.halfHistoryL[state.halfWriteIndex] = x.l;
            state.halfHistoryR[state.halfWriteIndex] = x.r;
        }
        if (!values.bypassNow) {
            for (int32_t s = 0; s < values.rackCountNow; ++s) {
                const RackSlot &slot = gRackSlots[s];
                if (!slot.active.load()) continue;
                x = runSlot(static_cast<RackKind>(slot.kind.load()), state, values, x, minGain);
            }
        }
        if (recordHistory && ++state.halfWriteIndex >= historyLength) state.halfWriteIndex = 0;
        const float outL = std::clamp(x.l, -1.0f, 1.0f);
        const float outR = std::clamp(x.r, -1.0f, 1.0f);
        left[i] = outL;
        right[i] = outR;
        meterSumStep(sums, outL, outR);
    }
    storeBandFilters(bands, state.bandState, sums);
    publishMeters(sums, frames, minGain);
}

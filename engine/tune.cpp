#include "engine/tune.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/cpu_dispatch.h"
#include "engine/dc_blocker.h"
#include "engine/line_position.h"
#include "engine/pitch_tracker.h"
#include "engine/tanh_pair.h"

namespace {

// The newest sample a tap reads, so that its interpolation partner is never
// the sample being written.
constexpr int32_t kTapGap = 4;
constexpr double kShortestGrain = 320.0;
constexpr double kLongestGrain = 1440.0;
// At or below this setting the stage is skipped altogether, so that a
// saturation turned (almost) off leaves the shifted voice undistorted.
constexpr float kSaturationFloor = 0.02f;

// The Hann weights of the two taps. The second tap is half a grain on, where
// the cosine has the opposite sign: one cosine serves both, and the weights
// are 0.5 ∓ 0.5 cos(2π φ1).
struct TapWeights {
    float first;
    float second;
};

TapWeights hannWeights(double phase1) {
    const float c = 0.5f * std::cos(static_cast<float>(2.0 * std::numbers::pi * phase1));
    return {0.5f - c, 0.5f + c};
}

// phase − ⌊phase⌋. A phase moves by less than 1/320 per sample, so it is
// never more than one step outside [0, 1) and the whole part is known
// without rounding: the same subtraction, bit for bit (adding 0 turns −0
// into +0, as −0 − ⌊−0⌋ does).
inline double fractionalPart(double phase) {
    if (phase >= 0.0 && phase < 1.0) return phase + 0.0;
    if (phase >= 1.0 && phase < 2.0) return phase - 1.0;
    if (phase >= -1.0 && phase < 0.0) return phase - -1.0;
    return phase - std::floor(phase);
}

// The shifted voice of one frame, before the saturation stage.
[[gnu::always_inline]] inline StereoPair shiftStep(EngineState &state, const CallValues &values,
                                                  StereoPair x) {
    const StereoPair y{(state.hpPrevOut.l + x.l - state.hpPrevIn.l) * values.hpCoef,
                       (state.hpPrevOut.r + x.r - state.hpPrevIn.r) * values.hpCoef};
    state.hpPrevIn = x;
    state.hpPrevOut = y;

    // The tracker may move targetRatio and periodEstimate before they are read.
    pitchTrackerPush(state, values, (y.l + y.r) * 0.5f);
    state.smoothRatio += (state.targetRatio - state.smoothRatio) * values.retuneCoef;

    const int32_t w = state.shiftWriteIndex;
    state.shiftBufferL[w] = y.l;
    state.shiftBufferR[w] = y.r;

    const double grain =
        std::clamp(2.0 * static_cast<double>(state.periodEstimate), kShortestGrain, kLongestGrain);
    const double phase1 = state.shiftPhase;
    // φ1 + 0.5 lies in [0.5, 1.5): taking 1 off is the exact remainder.
    const double shifted = phase1 + 0.5;
    const double phase2 = shifted >= 1.0 ? shifted - 1.0 : shifted;
    const auto [weight1, weight2] = hannWeights(phase1);
    const auto newest = static_cast<double>(w - kTapGap);
    const double read1 = newest - phase1 * grain;
    const double read2 = newest - phase2 * grain;
    // Both lines have the same length, so each tap wraps once for both.
    const LinePosition tap1 = wrapPosition(read1, state.shiftBufferL.size());
    const LinePosition tap2 = wrapPosition(read2, state.shiftBufferL.size());
    StereoPair out{weight1 * readLine(state.shiftBufferL, tap1) +
                       weight2 * readLine(state.shiftBufferL, tap2),
                   weight1 * readLine(state.shiftBufferR, tap1) +
                       weight2 * readLine(state.shiftBufferR, tap2)};

    // Each read head moves on by smoothRatio samples per sample: one for the
    // write head, minus the change of phase × grain.
    const double phase = state.shiftPhase + (1.0 - static_cast<double>(state.smoothRatio)) / grain;
    state.shiftPhase = fractionalPart(phase);
    state.shiftWriteIndex = w + 1 == static_cast<int32_t>(state.shiftBufferL.size()) ? 0 : w + 1;

    return out;
}

bool saturates(const CallValues &values) { return values.settings.satAmt > kSaturationFloor; }

StereoPair saturate(const CallValues &values, StereoPair x) {
    const StereoPair shaped = tanhPair({values.tuneDrive * x.l, values.tuneDrive * x.r});
    return {shaped.l / values.tuneSatNorm, shaped.r / values.tuneSatNorm};
}

// The saturation of a run, two frames at a time.
[[gnu::always_inline]] inline void saturateRun(const CallValues &values, float *left, float *right,
                                              uint32_t frames) {
    uint32_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        float x[4] = {values.tuneDrive * left[i], values.tuneDrive * right[i],
                      values.tuneDrive * left[i + 1], values.tuneDrive * right[i + 1]};
        tanhFour(x);
        left[i] = x[0] / values.tuneSatNorm;
        right[i] = x[1] / values.tuneSatNorm;
        left[i + 1] = x[2] / values.tuneSatNorm;
        right[i + 1] = x[3] / values.tuneSatNorm;
    }
    if (i < frames) {
        const StereoPair y = saturate(values, {left[i], right[i]});
        left[i] = y.l;
        right[i] = y.r;
    }
}

}  // namespace

StereoPair processTune(EngineState &state, const CallValues &values, StereoPair x) {
    const StereoPair shifted = shiftStep(state, values, x);
    if (!saturates(values)) {
        // Without the stage there is no offset to follow: the blocker starts
        // afresh when the stage comes back.
        state.tuneDcBlocker = {};
        return shifted;
    }
    return dcBlock(state.tuneDcBlocker, values.dcBlockCoef, saturate(values, shifted));
}

ORVELIN_ALSO_FOR_AVX2 void processTuneRun(EngineState &state, const CallValues &values,
                                          float *left, float *right, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        const StereoPair y = shiftStep(state, values, StereoPair{left[i], right[i]});
        left[i] = y.l;
        right[i] = y.r;
    }
    if (saturates(values)) {
        saturateRun(values, left, right, frames);
        dcBlockRun(state.tuneDcBlocker, values.dcBlockCoef, left, right, frames);
    } else {
        state.tuneDcBlocker = {};
    }
}

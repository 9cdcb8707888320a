#include "engine/halftime.h"

#include <cmath>
#include <numbers>

#include "engine/line_position.h"

// State: the histories and halfWriteIndex (written by the render), halfPhase
// (the first head's grain phase, 0 ≤ φ < 1) and halfSmooth (the low-passed
// replay, never cleared). Per-call values: halfGrain (0.45 s in samples),
// halfStep (0.5 / halfGrain) and halfMix from the settings.

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float hannWeight(double phase) {
    return 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(phase));
}

}  // namespace

StereoPair processHalftime(EngineState &state, const CallValues &values, StereoPair x) {
    const double phase1 = state.halfPhase;
    // φ1 + 0.5 lies in [0.5, 1.5): taking 1 off is the exact remainder.
    const double shifted = phase1 + 0.5;
    const double phase2 = shifted >= 1.0 ? shifted - 1.0 : shifted;
    const float g1 = hannWeight(phase1);
    const float g2 = hannWeight(phase2);

    const auto w = static_cast<double>(state.halfWriteIndex);
    const double p1 = w - phase1 * values.halfGrain;
    const double p2 = w - phase2 * values.halfGrain;
    // Both histories have the same length, so each head wraps once for both.
    const LinePosition at1 = wrapPosition(p1, state.halfHistoryL.size());
    const LinePosition at2 = wrapPosition(p2, state.halfHistoryL.size());
    const float replayL =
        g1 * readLine(state.halfHistoryL, at1) + g2 * readLine(state.halfHistoryL, at2);
    const float replayR =
        g1 * readLine(state.halfHistoryR, at1) + g2 * readLine(state.halfHistoryR, at2);

    double next = phase1 + values.halfStep;
    if (next >= 1.0) next -= 1.0;
    state.halfPhase = next;

    StereoPair &smooth = state.halfSmooth;
    smooth.l = smooth.l + (replayL - smooth.l) * 0.25f;
    smooth.r = smooth.r + (replayR - smooth.r) * 0.25f;

    const float mix = values.settings.halfMix;
    return {x.l * (1.0f - mix) + smooth.l * mix, x.r * (1.0f - mix) + smooth.r * mix};
}

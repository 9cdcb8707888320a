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

// The cells a head `delay` samples behind the write position reads, and the
// distance past the first, taken from the delay's own whole and fractional
// parts (both exact): they depend on the delay alone, never on where in the
// ring the present happens to be. Subtracting the delay from the write
// position instead would round by that position, so the same sound would
// come out in other last bits after another length of silence.
LinePosition behind(int32_t writeIndex, double delay, size_t length) {
    const double whole = std::floor(delay);
    const double part = delay - whole;
    // The delay is below the grain, far shorter than the history.
    const size_t back = static_cast<size_t>(whole) + (part > 0.0 ? 1 : 0);
    const auto w = static_cast<size_t>(writeIndex);
    const size_t index = w >= back ? w - back : w + length - back;
    return {index, index + 1 == length ? 0 : index + 1, part > 0.0 ? static_cast<float>(1.0 - part) : 0.0f};
}

}  // namespace

StereoPair processHalftime(EngineState &state, const CallValues &values, StereoPair x) {
    const double phase1 = state.halfPhase;
    // φ1 + 0.5 lies in [0.5, 1.5): taking 1 off is the exact remainder.
    const double shifted = phase1 + 0.5;
    const double phase2 = shifted >= 1.0 ? shifted - 1.0 : shifted;
    const float g1 = hannWeight(phase1);
    const float g2 = hannWeight(phase2);

    // Both histories have the same length, so each head wraps once for both.
    const size_t length = state.halfHistoryL.size();
    const LinePosition at1 = behind(state.halfWriteIndex, phase1 * values.halfGrain, length);
    const LinePosition at2 = behind(state.halfWriteIndex, phase2 * values.halfGrain, length);
    const float replayL =
        g1 * readLine(state.halfHistoryL, at1) + g2 * readLine(state.halfHistoryL, at2);
    const float replayR =
        g1 * readLine(state.halfHistoryR, at1) + g2 * readLine(state.halfHistoryR, at2);

    // Through the silence before the first sound the cycle waits at its
    // first step, so it begins with the sound however long the host ran the
    // instance on silence first (Ardour's export chooses that length itself).
    // It waits only while this frame's input, the replay and the smoother
    // are all silent, so the output is the same as if it ran on; a running
    // cycle comes back to exactly its first step by chance alone.
    const auto w = static_cast<size_t>(state.halfWriteIndex);
    StereoPair &smooth = state.halfSmooth;
    const bool waiting = phase1 == values.halfStep && state.halfHistoryL[w] == 0.0f &&
                         state.halfHistoryR[w] == 0.0f && replayL == 0.0f && replayR == 0.0f &&
                         smooth.l == 0.0f && smooth.r == 0.0f;
    double next = waiting ? phase1 : phase1 + values.halfStep;
    if (next >= 1.0) next -= 1.0;
    state.halfPhase = next;

    smooth.l = smooth.l + (replayL - smooth.l) * 0.25f;
    smooth.r = smooth.r + (replayR - smooth.r) * 0.25f;

    const float mix = values.settings.halfMix;
    return {x.l * (1.0f - mix) + smooth.l * mix, x.r * (1.0f - mix) + smooth.r * mix};
}

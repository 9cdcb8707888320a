// Half-time: blends the running signal with a half-speed replay of the
// plug-in's own input, which the render records into a 4 s history before the
// rack runs (so the replay ignores every module before the slot). Two read
// heads, half a cycle apart, fall behind the present by half a sample per
// sample, from 0 to `halfGrain` (0.45 s); each then jumps back to the present
// at the instant its raised-cosine (Hann) weight is 0, and the two weights
// always sum to 1, so the restarts are silent. One cycle is 2 × `halfGrain`
// output samples and plays an octave lower. The replay is softened by a
// one-pole low-pass (about 2 kHz at 44.1 kHz) and mixed in by `halfMix`.
// The cycle begins with the first sound after the instance starts, not with
// the instance: however long a host runs it on silence first, the same input
// gives the same samples. Phases are double precision and each head's cells
// and interpolation come from its delay alone: a 4 s history is too long for
// a float position to keep the fractional part the interpolation needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/call_values.h"
#include "engine/engine_state.h"

// The history's length, in seconds at the instance's rate.
inline constexpr int32_t kHalftimeHistorySeconds = 4;
// The render runs the module only on a history at least this long, which
// keeps it off an instance that was never initialized.
inline constexpr size_t kHalftimeHistoryLeast = 4097;
static_assert(kHalftimeHistoryLeast <= static_cast<size_t>(kHalftimeHistorySeconds) * kLowestEngineRate,
              "an initialized instance must pass the guard");

// The history holds the rack's input. It is written for a frame just before
// the rack hears that frame, and its write position moves on just after.
inline void recordHistory(EngineState &state, float left, float right) {
    state.halfHistoryL[static_cast<size_t>(state.halfWriteIndex)] = left;
    state.halfHistoryR[static_cast<size_t>(state.halfWriteIndex)] = right;
}

inline void advanceHistory(EngineState &state) {
    if (++state.halfWriteIndex >= static_cast<int32_t>(state.halfHistoryL.size())) {
        state.halfWriteIndex = 0;
    }
}

// Per sample. Reads the history at `state.halfWriteIndex` (the cell holding
// this sample's input) and never writes it. The caller guarantees at least
// kHalftimeHistoryLeast history samples. Real-time safe.
StereoPair processHalftime(EngineState &state, const CallValues &values, StereoPair x);

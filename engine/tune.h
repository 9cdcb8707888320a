// Tune module: what an active TUNE slot runs on the stereo sample. A one-pole
// high-pass (shared memory with the polish module) feeds the pitch tracker and
// two delay lines of kShiftLineLength samples. The applied ratio glides
// towards the tracker's target with the retune coefficient. Two read taps,
// half a grain apart, sweep through a window 4 … 4 + W samples behind the
// write head, each moving on by the ratio per sample, and are cross-faded with
// Hann weights that add up to 1; a tap wraps to the far end of the window only
// when its weight is 0. The grain W is two detected periods (320 … 1440
// samples) so that a wrap jumps by whole periods and the splice stays in
// phase. With a ratio of 1 the phases stand still and the output is the
// high-passed input delayed. Above a small setting a normalised tanh stage
// adds saturation, and a DC blocker after it takes out the offset the tanh
// makes of a lopsided voice. The output replaces the input: there is no dry
// share.
// Real-time: no allocation; the caller guarantees lines of at least
// kShiftLineLeast samples.
#pragma once

#include <cstddef>

#include "engine/call_values.h"
#include "engine/engine_state.h"

// The taps reach at most 4 + 1440 samples behind the write head, far inside
// the lines.
inline constexpr size_t kShiftLineLength = 8192;
// The render runs the module only on lines at least this long, which keeps it
// off an instance that was never initialized.
inline constexpr size_t kShiftLineLeast = 4096;
static_assert(kShiftLineLeast <= kShiftLineLength);

// One frame, and a run of frames in place.
StereoPair processTune(EngineState &state, const CallValues &values, StereoPair x);
void processTuneRun(EngineState &state, const CallValues &values, float *left, float *right,
                    uint32_t frames);

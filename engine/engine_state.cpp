/*
 * Gives one instance's processing state its lengths and starting values. engineInit settles the
 * rate the engine computes with, allocates the lines from it and rewinds their positions;
 * engineReset later silences those lines in place, leaving lengths and write positions alone. So
 * engineInit has to run first: on a state never sized, engineReset finds only empty buffers.
 */
#include "engine/engine_state.h"

#include <algorithm>
#include <cmath>

#include "engine/halftime.h"
#include "engine/pitch_tracker.h"
#include "engine/reverb.h"
#include "engine/tune.h"

namespace {

void fill(Buffer &buffer, size_t length) { buffer.assign(length, 0.0f); }

void clear(Buffer &buffer) { std::fill(buffer.begin(), buffer.end(), 0.0f); }

// The scratch buffers hold at least this many frames, whatever the host's
// largest call.
constexpr size_t kScratchLeast = 8192;

// Reverb lengths follow the rate: tuning × (rate / 44100), in single precision.
size_t scaledLength(int tuning, float scale) {
    // The cast drops the fraction: a tuning of 1000 at 48000 Hz has a scale of about 1.0884 and
    // gets 1088 samples.
    return static_cast<size_t>(static_cast<float>(tuning) * scale);
}

}  // namespace

void engineInit(EngineState &state, double outputSampleRate, uint32_t maxFrames) {
    // Whole hertz, at least 8000: 44100.5 becomes 44100 and 6000 becomes 8000. engineRate turns a
    // NaN into 8000 before the cast to an integer, which would be undefined for it.
    const auto initRate = static_cast<int32_t>(engineRate(std::trunc(outputSampleRate)));
    const float rate = static_cast<float>(initRate);
    const float scale = rate / 44100.0f;

    const size_t scratchLength = std::max<size_t>(maxFrames, kScratchLeast);
    fill(state.scratchL, scratchLength);
    fill(state.scratchR, scratchLength);
    const size_t historyLength = static_cast<size_t>(kHalftimeHistorySeconds) * static_cast<size_t>(initRate);
    fill(state.halfHistoryL, historyLength);
    fill(state.halfHistoryR, historyLength);
    state.halfWriteIndex = 0;
    // From 0 the first frame steps the phase to exactly halfStep, the value at which
    // processHalftime holds the cycle while all is silent.
    state.halfPhase = 0.0;

    fill(state.pitchRing, kPitchRingLength);
    state.pitchRingIndex = 0;
    state.pitchHopCount = 0;
    state.pitchLowPass = {};
    state.pitchStepCount = 0;
    state.pitchPrevious = 0.0f;
    state.targetRatio = 1.0f;
    state.smoothRatio = 1.0f;
    // The first guess is a 130 Hz voice: about 369 samples at 48000 Hz.
    state.periodEstimate = rate / 130.0f;
    state.missCount = 0;
    noteSegmenterRestart(state.notes);

    fill(state.shiftBufferL, kShiftLineLength);
    fill(state.shiftBufferR, kShiftLineLength);
    state.shiftWriteIndex = 0;
    state.shiftPhase = 0.0;

    const size_t preDelayLength = reverbLineLength(kPreDelayLineSeconds, rate);
    fill(state.preDelayL, preDelayLength);
    fill(state.preDelayR, preDelayLength);
    state.preDelayIndex = 0;

    for (size_t i = 0; i < 4; ++i) {
        CombFilter &left = state.combsL[i];
        fill(left.buffer, scaledLength(kCombTuningL[i], scale));
        left.index = 0;
        left.store = 0.0f;
        CombFilter &right = state.combsR[i];
        fill(right.buffer, scaledLength(kCombTuningR[i], scale));
        right.index = 0;
        right.store = 0.0f;
    }

    const std::array<std::pair<AllpassFilter *, int>, 4> allpasses{{
        {&state.allpassL1, kAllpassTuningL1},
        {&state.allpassL2, kAllpassTuningL2},
        {&state.allpassR1, kAllpassTuningR1},
        {&state.allpassR2, kAllpassTuningR2},
    }};
    for (const auto &[filter, tuning] : allpasses) {
        fill(filter->buffer, scaledLength(tuning, scale));
        filter->index = 0;
    }

    const size_t delayLength = reverbLineLength(kEchoLineSeconds, rate);
    fill(state.delayL, delayLength);
    fill(state.delayR, delayLength);
    state.delayIndex = 0;
    state.compEnvelope = 0.0f;
}

// Write positions may stay where they are because a line full of zeros reads the same from any
// cell. Held MIDI keys stay down too; heldNotesRelease lifts those.
void engineReset(EngineState &state) {
    for (Buffer *buffer : {&state.halfHistoryL, &state.halfHistoryR, &state.pitchRing,
                           &state.shiftBufferL, &state.shiftBufferR, &state.preDelayL,
                           &state.preDelayR, &state.delayL, &state.delayR,
                           &state.allpassL1.buffer, &state.allpassL2.buffer,
                           &state.allpassR1.buffer, &state.allpassR2.buffer}) {
        clear(*buffer);
    }
    for (auto *bank : {&state.combsL, &state.combsR}) {
        for (CombFilter &comb : *bank) {
            clear(comb.buffer);
            // This memory sits outside the buffer, so zeroing the line alone would leave a remnant
            // of the old sound.
            comb.store = 0.0f;
        }
    }
    // The low-pass still rings with the sound the ring has just forgotten.
    state.pitchLowPass = {};
    // Otherwise the line to the next sample would start from the old sound.
    state.pitchPrevious = 0.0f;
    noteSegmenterRestart(state.notes);
    state.targetRatio = 1.0f;
    state.smoothRatio = 1.0f;
    state.compEnvelope = 0.0f;
    // What a DC blocker still holds is the tail of an offset gone by.
    for (DcBlocker *blocker : {&state.tuneDcBlocker, &state.satDcBlocker, &state.compDcBlocker,
                               &state.polishDcBlocker}) {
        *blocker = {};
    }
}

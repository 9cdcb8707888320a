#include "engine/compressor.h"

#include <algorithm>
#include <cmath>

#include "engine/dc_blocker.h"

// State: state.compEnvelope, a linear peak amplitude, cleared by init and reset.
// Per-call values: threshLin, makeupLin, compExponent (1 / ratio − 1).

namespace {

[[gnu::always_inline]] inline StereoPair compressorStep(float &envelopeState,
                                                        const CallValues &values, StereoPair x,
                                                        float &minGain) {
    const float peak = std::max(std::fabs(x.l), std::fabs(x.r));
    const float previous = envelopeState;
    // Both candidates are formed and one is picked: on audio, whether the
    // peak rises above the envelope flips from sample to sample, and a
    // selection costs less than the branch mispredicting that often.
    const float attack = 0.82f * previous + 0.18f * peak;
    const float release = 0.9988f * previous + 0.0012f * peak;
    const float envelope = peak > previous ? attack : release;
    envelopeState = envelope;

    // The power function is paid for only while the envelope is over the knee.
    float gain = 1.0f;
    if (envelope > values.threshLin) {
        gain = std::pow(envelope / std::max(values.threshLin, 1e-6f), values.compExponent);
    }
    minGain = std::min(minGain, gain);
    return {x.l * values.makeupLin * gain, x.r * values.makeupLin * gain};
}

}  // namespace

StereoPair processCompressor(EngineState &state, const CallValues &values, StereoPair x,
                             float &minGain) {
    return dcBlock(state.compDcBlocker, values.dcBlockCoef, compressorStep(state.compEnvelope, values, x, minGain));
}

void processCompressorRun(EngineState &state, const CallValues &values, float *left,
                          float *right, uint32_t frames, float &minGain) {
    // The envelope and the lowest gain stay in registers for the run.
    float envelope = state.compEnvelope;
    float lowest = minGain;
    DcBlocker blocker = state.compDcBlocker;
    for (uint32_t i = 0; i < frames; ++i) {
        const StereoPair y =
            dcBlock(blocker, values.dcBlockCoef, compressorStep(envelope, values, StereoPair{left[i], right[i]}, lowest));
        left[i] = y.l;
        right[i] = y.r;
    }
    state.compEnvelope = envelope;
    state.compDcBlocker = blocker;
    minGain = lowest;
}

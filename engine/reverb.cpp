#include "engine/reverb.h"

#include <cstddef>

// State: the pre-delay lines and their shared write position, four combs and
// two all-passes per side (each with its own position), and the echo lines
// with their shared position. Positions wrap at their own line's length.
// Per-call values: preDelayReadOffset (line length − pre-delay, so the read
// never meets the write), combFeedback, delayFeedback, reverbDryWeight, and
// the mixes reverbMix and delayMix from the settings.

namespace {

int32_t nextIndex(int32_t index, const Buffer &line) {
    return index + 1 < static_cast<int32_t>(line.size()) ? index + 1 : 0;
}

// Returns what the comb wrote one length ago; the damping store makes high
// frequencies die out faster than low ones.
float combStep(CombFilter &comb, float input, float feedback) {
    const float v = comb.buffer[comb.index];
    comb.store = 0.72f * v + 0.28f * comb.store;
    comb.buffer[comb.index] = comb.store * feedback + input;
    comb.index = nextIndex(comb.index, comb.buffer);
    return v;
}

float allpassStep(AllpassFilter &allpass, float input) {
    const float b = allpass.buffer[allpass.index];
    allpass.buffer[allpass.index] = 0.5f * b + input;
    allpass.index = nextIndex(allpass.index, allpass.buffer);
    return b - input;
}

}  // namespace

StereoPair processReverb(EngineState &state, const CallValues &values, StereoPair x) {
    const int32_t w = state.preDelayIndex;
    const auto preDelayLength = static_cast<int32_t>(state.preDelayL.size());
    state.preDelayL[w] = x.l;
    state.preDelayR[w] = x.r;
    // The offset lies below the line's length, so one subtraction wraps it.
    int32_t q = values.preDelayReadOffset + w;
    if (q >= preDelayLength) q -= preDelayLength;
    const float inL = state.preDelayL[q] * 0.25f;
    const float inR = state.preDelayR[q] * 0.25f;
    state.preDelayIndex = nextIndex(w, state.preDelayL);

    float sumL = 0.0f;
    float sumR = 0.0f;
    for (size_t i = 0; i < state.combsL.size(); ++i) {
        sumL += combStep(state.combsL[i], inL, values.combFeedback);
        sumR += combStep(state.combsR[i], inR, values.combFeedback);
    }
    const float wetL = allpassStep(state.allpassL2, allpassStep(state.allpassL1, sumL));
    const float wetR = allpassStep(state.allpassR2, allpassStep(state.allpassR1, sumR));

    const int32_t d = state.delayIndex;
    const float echoL = state.delayL[d];
    const float echoR = state.delayR[d];
    state.delayL[d] = echoR * values.delayFeedback + x.l;
    state.delayR[d] = echoL * values.delayFeedback + x.r;
    state.delayIndex = nextIndex(d, state.delayL);

    const float reverbMix = values.settings.reverbMix;
    const float delayMix = values.settings.delayMix;
    return {x.l * values.reverbDryWeight + wetL * reverbMix * 0.85f + echoL * delayMix * 0.45f,
            x.r * values.reverbDryWeight + wetR * reverbMix * 0.85f + echoR * delayMix * 0.45f};
}

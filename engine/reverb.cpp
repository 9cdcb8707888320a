#include "engine/reverb.h"

#include <algorithm>
#include <array>
#include <cstddef>

// State: the pre-delay lines and their shared write position, four combs and
// two all-passes per side (each with its own position), and the echo lines
// with their shared position. Positions wrap at their own line's length.
// Per-call values: preDelayReadOffset (line length − pre-delay, so the read
// never meets the write), combFeedback, delayFeedback, reverbDryWeight, and
// the mixes reverbMix and delayMix from the settings.

namespace {

// Frames each filter runs through in one go, in arrays on the stack.
constexpr uint32_t kRun = 64;

int32_t nextIndex(int32_t index, const Buffer &line) {
    return index + 1 < static_cast<int32_t>(line.size()) ? index + 1 : 0;
}

// Each channel's combs, then each all-pass, run through the whole run in
// turn; no two filters share state, so every sample is the one the
// frame-by-frame order gives. Position and memory live in locals for the run.

// The sum of what the four combs wrote one length ago, added in comb order;
// the damping store makes high frequencies die out faster than low ones.
// The four run side by side: each comb's store waits on its previous value,
// and four such chains keep the processor busy where one would stall it.
void combsRun(std::array<CombFilter, 4> &combs, const float *input, float feedback, float *sum,
              uint32_t frames) {
    std::array<float *, 4> line;
    std::array<int32_t, 4> length, index;
    std::array<float, 4> store;
    for (size_t c = 0; c < 4; ++c) {
        line[c] = combs[c].buffer.data();
        length[c] = static_cast<int32_t>(combs[c].buffer.size());
        index[c] = combs[c].index;
        store[c] = combs[c].store;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        float total = 0.0f;
        for (size_t c = 0; c < 4; ++c) {
            const float v = line[c][index[c]];
            store[c] = 0.72f * v + 0.28f * store[c];
            line[c][index[c]] = store[c] * feedback + input[i];
            index[c] = index[c] + 1 < length[c] ? index[c] + 1 : 0;
            total += v;
        }
        sum[i] = total;
    }
    for (size_t c = 0; c < 4; ++c) {
        combs[c].index = index[c];
        combs[c].store = store[c];
    }
}

// Calls body(position, offset, count) for the stretches of a ring of
// `length` cells that `frames` steps from `index` cover, each stretch ending
// at the ring's end at the latest (offset: frames done before it). Returns
// the position after the last step. Within a stretch every cell is a
// different one, so its loop needs no wrap test and may work on several
// frames at once.
template <typename Body>
int32_t forEachStretch(int32_t index, int32_t length, uint32_t frames, Body body) {
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t count = std::min(frames - done, static_cast<uint32_t>(length - index));
        body(index, done, count);
        done += count;
        index += static_cast<int32_t>(count);
        if (index == length) index = 0;
    }
    return index;
}

// An all-pass holds no state in registers from frame to frame: each cell is
// read one length after it was written, so a stretch vectorises.
void allpassRun(AllpassFilter &allpass, float *signal, uint32_t frames) {
    float *line = allpass.buffer.data();
    allpass.index = forEachStretch(
        allpass.index, static_cast<int32_t>(allpass.buffer.size()), frames,
        [&](int32_t position, uint32_t offset, uint32_t count) {
            float *__restrict cell = line + position;
            float *__restrict x = signal + offset;
            for (uint32_t i = 0; i < count; ++i) {
                const float b = cell[i];
                cell[i] = 0.5f * b + x[i];
                x[i] = b - x[i];
            }
        });
}

void reverbRun(EngineState &state, const CallValues &values, float *left, float *right,
               uint32_t frames) {
    std::array<float, kRun> inL, inR;
    const auto preDelayLength = static_cast<int32_t>(state.preDelayL.size());
    for (uint32_t i = 0; i < frames; ++i) {
        const int32_t w = state.preDelayIndex;
        state.preDelayL[w] = left[i];
        state.preDelayR[w] = right[i];
        // The offset lies below the line's length, so one subtraction wraps it.
        int32_t q = values.preDelayReadOffset + w;
        if (q >= preDelayLength) q -= preDelayLength;
        inL[i] = state.preDelayL[q] * 0.25f;
        inR[i] = state.preDelayR[q] * 0.25f;
        state.preDelayIndex = nextIndex(w, state.preDelayL);
    }

    std::array<float, kRun> wetL, wetR;
    combsRun(state.combsL, inL.data(), values.combFeedback, wetL.data(), frames);
    combsRun(state.combsR, inR.data(), values.combFeedback, wetR.data(), frames);
    allpassRun(state.allpassL1, wetL.data(), frames);
    allpassRun(state.allpassL2, wetL.data(), frames);
    allpassRun(state.allpassR1, wetR.data(), frames);
    allpassRun(state.allpassR2, wetR.data(), frames);

    // The echo lines share one position; each cell is read and rewritten in
    // the same frame, so a stretch vectorises too.
    const float reverbMix = values.settings.reverbMix;
    const float delayMix = values.settings.delayMix;
    const float feedback = values.delayFeedback;
    const float dry = values.reverbDryWeight;
    float *lineL = state.delayL.data();
    float *lineR = state.delayR.data();
    state.delayIndex = forEachStretch(
        state.delayIndex, static_cast<int32_t>(state.delayL.size()), frames,
        [&](int32_t position, uint32_t offset, uint32_t count) {
            float *__restrict cellL = lineL + position;
            float *__restrict cellR = lineR + position;
            float *__restrict outL = left + offset;
            float *__restrict outR = right + offset;
            const float *__restrict reverbL = wetL.data() + offset;
            const float *__restrict reverbR = wetR.data() + offset;
            for (uint32_t i = 0; i < count; ++i) {
                const float echoL = cellL[i];
                const float echoR = cellR[i];
                const float xl = outL[i];
                const float xr = outR[i];
                cellL[i] = echoR * feedback + xl;
                cellR[i] = echoL * feedback + xr;
                outL[i] = xl * dry + reverbL[i] * reverbMix * 0.85f + echoL * delayMix * 0.45f;
                outR[i] = xr * dry + reverbR[i] * reverbMix * 0.85f + echoR * delayMix * 0.45f;
            }
        });
}

}  // namespace

void processReverbRun(EngineState &state, const CallValues &values, float *left, float *right,
                      uint32_t frames) {
    for (uint32_t start = 0; start < frames; start += kRun) {
        reverbRun(state, values, left + start, right + start, std::min(kRun, frames - start));
    }
}

StereoPair processReverb(EngineState &state, const CallValues &values, StereoPair x) {
    processReverbRun(state, values, &x.l, &x.r, 1);
    return x;
}

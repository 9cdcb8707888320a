#include "engine/playback_sim.h"

// State: phonePrevIn, phonePrevOut, phoneLowpass (phone mode only).
// Per-call values: meterSimMode from the settings, phoneHpCoef
// (e^(−2π × 360 / rate)) and phoneLpCoef (1 − e^(−2π × 5200 / rate)).

namespace {

constexpr float kStreamingGain = 0.72f;         // modes 1 and 2, about −2.85 dB
constexpr float kQuieterStreamingGain = 0.63f;  // mode 3, about −4.01 dB

float phoneBand(float x, const CallValues &v, float &prevIn, float &prevOut, float &lowpass) {
    const float y = (prevOut + x - prevIn) * v.phoneHpCoef;
    prevIn = x;
    prevOut = y;
    lowpass = lowpass + (y - lowpass) * v.phoneLpCoef;
    return lowpass;
}

}  // namespace

StereoPair processPlaybackSim(EngineState &state, const CallValues &values, StereoPair x) {
    switch (values.settings.meterSimMode) {
        case 4: {
            const float l = phoneBand(x.l, values, state.phonePrevIn.l, state.phonePrevOut.l,
                                      state.phoneLowpass.l);
            const float r = phoneBand(x.r, values, state.phonePrevIn.r, state.phonePrevOut.r,
                                      state.phoneLowpass.r);
            const float mono = (l + r) * 0.5f * 0.85f;
            return {mono, mono};
        }
        case 1:
        case 2:
            return {x.l * kStreamingGain, x.r * kStreamingGain};
        case 3:
            return {x.l * kQuieterStreamingGain, x.r * kQuieterStreamingGain};
        default:
            return x;
    }
}

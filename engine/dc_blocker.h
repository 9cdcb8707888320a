// DC blocker: the one-pole, one-zero high-pass y[n] = x[n] − x[n−1] +
// R·y[n−1], with R = e^(−2π × kDcBlockHz / rate), formed per call like every
// other coefficient. It follows each stage that treats the two half-waves of
// a lopsided waveform (as sung vowels are) differently: the saturator's
// squared term, the tanh of the tune module and of polish, and the
// compressor's peak follower, fast enough to bend single cycles. Each such
// stage moves the mean with the voice's envelope; that offset eats the next
// stage's headroom (the reverb's combs raise it fivefold) and clicks at every
// edit. At 85 Hz, about the lowest note sung, it takes 0.015 dB off and turns
// the phase by 3.4°. Two floats of memory a side; real-time safe.
#pragma once

#include <cstdint>

#include "engine/stereo_pair.h"

inline constexpr float kDcBlockHz = 5.0f;

struct DcBlocker {
    StereoPair prevIn;
    StereoPair prevOut;
};

[[gnu::always_inline]] inline StereoPair dcBlock(DcBlocker &blocker, float coef, StereoPair x) {
    const StereoPair y{x.l - blocker.prevIn.l + coef * blocker.prevOut.l,
                       x.r - blocker.prevIn.r + coef * blocker.prevOut.r};
    blocker.prevIn = x;
    blocker.prevOut = y;
    return y;
}

// A run of frames in place, with the memory in locals for the run.
inline void dcBlockRun(DcBlocker &blocker, float coef, float *left, float *right, uint32_t frames) {
    DcBlocker local = blocker;
    for (uint32_t i = 0; i < frames; ++i) {
        const StereoPair y = dcBlock(local, coef, {left[i], right[i]});
        left[i] = y.l;
        right[i] = y.r;
    }
    blocker = local;
}
